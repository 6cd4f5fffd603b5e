/*
 * Defines the bulk client callback's descriptor and asInterface(), which needs
 * BpKiroBulkDataClientCallback complete to construct it.
 */
#include <talvane/talvanekiro/IKiroBulkDataClientCallback.h>

#include <talvane/talvanekiro/BpKiroBulkDataClientCallback.h>

namespace talvane {
namespace talvanekiro {

IMPLEMENT_META_INTERFACE(KiroBulkDataClientCallback, "talvane.talvanekiro.IKiroBulkDataClientCallback")

}  // namespace talvanekiro
}  // namespace talvane
