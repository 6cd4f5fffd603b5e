// Proxy and stub of the device-utilities accessor.
#include <com/talvane/quillet/catalog/BnBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/BpBasicUtilsAccessor.h>
#include <com/talvane/quillet/catalog/IBasicUtilsAccessor.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include "AccessorFrame.h"

namespace com {
namespace talvane {
namespace quillet {
namespace catalog {

QUILLET_CATALOG_ACCESSOR(BasicUtilsAccessor, IBasicUtils, getBasicUtilsBinder)

} // namespace catalog
} // namespace quillet
} // namespace talvane
} // namespace com
