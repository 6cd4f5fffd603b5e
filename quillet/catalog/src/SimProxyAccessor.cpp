// Proxy and stub of the directive and event proxy accessor.
#include <com/talvane/quillet/catalog/BnSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpSimProxyAccessor.h>
#include <com/talvane/quillet/catalog/ISimProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

QUILLET_CATALOG_ACCESSOR(SimProxyAccessor, ISimProxy, getSimProxyIBinder)

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
