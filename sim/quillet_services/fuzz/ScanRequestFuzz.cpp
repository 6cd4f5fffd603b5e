// The simulated Bluetooth service reads scan filters and settings from the wire by hand; feed
// that reader arbitrary parcel contents.
#include <cstddef>
#include <cstdint>

#include <android/log.h>
#include <binder/Parcel.h>

#include "SimBTProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kQuiet = __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    (void)kQuiet;
    if (size > 8192) {
        return 0;
    }
    android::Parcel parcel;
    if (parcel.setData(data, size) != android::OK) {
        return 0;
    }
    kiro::sim::WireScanRequest request;
    kiro::sim::readScanFiltersAndSettings(parcel, &request);
    for (const kiro::sim::WireScanFilter& filter : request.filters) {
        filter.describe();
    }
    return 0;
}
