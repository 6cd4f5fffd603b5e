// Proxy and stub of the Bluetooth proxy accessor.
#include <com/talvane/quillet/catalog/BnAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/BpAndroidBTProxyAccessor.h>
#include <com/talvane/quillet/catalog/IAndroidBTProxyAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

QUILLET_CATALOG_ACCESSOR(AndroidBTProxyAccessor, IAndroidBTProxy, getAndroidBTProxyIBinder)

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
