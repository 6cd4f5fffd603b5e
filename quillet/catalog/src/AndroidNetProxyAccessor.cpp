// Proxy and stub of the network proxy accessor.
#include <com/talvane/quillet/catalog/BnAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidNetProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidNetProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

QUILLET_CATALOG_ACCESSOR(AndroidNetProxyAccessor, IAndroidNetProxy, getAndroidNetProxyBinder)

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
