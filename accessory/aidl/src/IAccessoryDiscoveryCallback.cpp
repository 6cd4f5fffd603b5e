/*
 * Defines the descriptor and asInterface() for discovery callbacks; a remote binder is wrapped in
 * BpAccessoryDiscoveryCallback.
 */
#include <talvane/talvanekiro/IAccessoryDiscoveryCallback.h>

#include <talvane/talvanekiro/BpAccessoryDiscoveryCallback.h>

namespace talvane {
namespace talvanekiro {

IMPLEMENT_META_INTERFACE(AccessoryDiscoveryCallback, "talvane.talvanekiro.IAccessoryDiscoveryCallback")

}  // namespace talvanekiro
}  // namespace talvane
