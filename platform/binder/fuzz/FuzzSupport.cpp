// What the parsers need of the rest of the library, so the fuzz target carries only them.
#include <binder/IBinder.h>
#include <binder/IPCThreadState.h>

#include "ParcelAccess.h"

namespace android {

IBinder::IBinder() = default;
IBinder::~IBinder() = default;
sp<IInterface> IBinder::queryLocalInterface(const String16& /*descriptor*/) { return nullptr; }
bool IBinder::checkSubclass(const void* /*subclassID*/) const { return false; }
BBinder* IBinder::localBinder() { return nullptr; }
BpBinder* IBinder::remoteBinder() { return nullptr; }

void IPCThreadState::setStrictModePolicy(int32_t policy) { mStrictModePolicy = policy; }

namespace internal {

void flattenBinder(const sp<IBinder>& /*binder*/, FlatBinder* out) { *out = FlatBinder{}; }

}  // namespace internal
}  // namespace android
