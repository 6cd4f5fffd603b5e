#pragma once

#include <functional>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <gtest/gtest.h>

namespace kiro {
namespace testing {

// One value of one type, written and read back through the public Parcel interface. The same
// table drives the in-process round trip, the truncation sweep and the trip through another
// process, so every type is covered by each of them.
struct ParcelCase {
    std::string name;
    std::function<android::status_t(android::Parcel*)> write;
    // Reads the value at the parcel's position and compares it with what was written.
    std::function<::testing::AssertionResult(const android::Parcel&)> check;
};

// `localObject` is the binder the strong-binder cases carry; it must come back as itself.
std::vector<ParcelCase> parcelCases(const android::sp<android::IBinder>& localObject);

}  // namespace testing
}  // namespace kiro
