/*
 * Defines the firmware-update callback's descriptor and asInterface(), which wraps remote binders
 * in BpKiroDfuCallback.
 */
#include <talvane/talvanekiro/IKiroDfuCallback.h>

#include <talvane/talvanekiro/BpKiroDfuCallback.h>

namespace talvane {
namespace talvanekiro {

IMPLEMENT_META_INTERFACE(KiroDfuCallback, "talvane.talvanekiro.IKiroDfuCallback")

}  // namespace talvanekiro
}  // namespace talvane
