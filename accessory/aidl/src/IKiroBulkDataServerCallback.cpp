/*
 * Defines the bulk server callback's descriptor and asInterface(), which needs
 * BpKiroBulkDataServerCallback complete to construct it.
 */
#include <talvane/talvanekiro/IKiroBulkDataServerCallback.h>

#include <talvane/talvanekiro/BpKiroBulkDataServerCallback.h>

namespace talvane {
namespace talvanekiro {

IMPLEMENT_META_INTERFACE(KiroBulkDataServerCallback, "talvane.talvanekiro.IKiroBulkDataServerCallback")

}  // namespace talvanekiro
}  // namespace talvane
