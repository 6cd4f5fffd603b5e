/*
 * Defines the client callback's descriptor and asInterface(), which wraps remote binders in
 * BpKiroCallback.
 */
#include <talvane/talvanekiro/IKiroCallback.h>

#include <talvane/talvanekiro/BpKiroCallback.h>

namespace talvane {
namespace talvanekiro {

IMPLEMENT_META_INTERFACE(KiroCallback, "talvane.talvanekiro.IKiroCallback")

}  // namespace talvanekiro
}  // namespace talvane
