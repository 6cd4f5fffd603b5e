/*
 * Defines the manager interface's descriptor and asInterface(), through which
 * TalvaneMobileAccessoryManager::getService() turns a binder into a proxy.
 */
#include <talvane/talvanekiro/ITalvaneMobileAccessoryManager.h>

#include <talvane/talvanekiro/BpTalvaneMobileAccessoryManager.h>

namespace talvane {
namespace talvanekiro {

IMPLEMENT_META_INTERFACE(TalvaneMobileAccessoryManager, "talvane.talvanekiro.ITalvaneMobileAccessoryManager")

}  // namespace talvanekiro
}  // namespace talvane
