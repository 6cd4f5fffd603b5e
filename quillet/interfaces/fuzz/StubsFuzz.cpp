// Requests from other processes, as every interface stub reads them. The first byte picks the
// stub, the second the transaction code; the rest follows the stub's own token.
#include <android/log.h>
#include <binder/Parcel.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "FakeServices.h"

namespace {

using namespace quillet_test;

// Replaces the default logger, so that lines logged while handling an input are dropped.
void discard(const struct __android_logger_data*, const char*) {}

// A stub is its own binder, so the returned pointer keeps the fake alive after the caller's
// temporary is gone.
template <typename T>
android::sp<android::IBinder> binderOf(const android::sp<T>& object) {
    return android::IInterface::asBinder(object);
}

// Fresh fakes per input, so no state carries from one input into the next. The callback fakes
// log into holders that the caller keeps alive for the whole input.
android::sp<android::IBinder> makeStub(uint8_t which, FakeBasicUtilsCallbacks& utils,
                                       FakeSimCallbacks& sim, android::String16* descriptor) {
    // Each case sets the descriptor together with its stub, because the request must open with the
    // token of that very interface. Byte 43, for example, gives 11 and picks the IP monitor
    // callback.
    switch (which % 16) {
    case 0:
        *descriptor = qi::IAndroidBTProxy::descriptor;
        return binderOf(android::sp<FakeBTProxy>(new FakeBTProxy));
    case 1:
        *descriptor = qi::IAndroidBLEScanCallback::descriptor;
        return binderOf(android::sp<FakeScanCallback>(new FakeScanCallback));
    case 2:
        *descriptor = qi::IBluetoothGattCallback::descriptor;
        return binderOf(android::sp<FakeGattCallback>(new FakeGattCallback));
    case 3:
        *descriptor = qi::IBasicUtils::descriptor;
        return binderOf(android::sp<FakeBasicUtils>(new FakeBasicUtils));
    case 4:
        *descriptor = qi::IBasicUtilsRegStateChangeCb::descriptor;
        return binderOf(utils.make<FakeBasicUtilsCallbacks::Reg>());
    case 5:
        *descriptor = qi::IBasicUtilsConnStateChangeCb::descriptor;
        return binderOf(utils.make<FakeBasicUtilsCallbacks::Conn>());
    case 6:
        *descriptor = qi::IBasicUtilsLocaleChangeCb::descriptor;
        return binderOf(utils.make<FakeBasicUtilsCallbacks::Locale>());
    case 7:
        *descriptor = qi::IBasicUtilsOOBEEventCb::descriptor;
        return binderOf(utils.make<FakeBasicUtilsCallbacks::Oobe>());
    case 8:
        *descriptor = qi::IBasicUtilsInt1Cb::descriptor;
        return binderOf(utils.make<FakeBasicUtilsCallbacks::Int1>());
    case 9:
        *descriptor = qi::IBasicUtilsDeviceNameChangeCb::descriptor;
        return binderOf(utils.make<FakeBasicUtilsCallbacks::Name>());
    case 10:
        *descriptor = qi::IAndroidNetProxy::descriptor;
        return binderOf(android::sp<FakeNetProxy>(new FakeNetProxy));
    case 11:
        *descriptor = qi::IIPMonitorCallback::descriptor;
        return binderOf(android::sp<FakeIPMonitor>(new FakeIPMonitor));
    case 12:
        *descriptor = qi::ISimProxy::descriptor;
        return binderOf(android::sp<FakeSimProxy>(new FakeSimProxy));
    case 13:
        *descriptor = qi::ISimProxyEventStatusCallback::descriptor;
        return binderOf(sim.make<FakeSimCallbacks::Event>());
    case 14:
        *descriptor = qi::ISimProxyPublishStatusCallback::descriptor;
        return binderOf(sim.make<FakeSimCallbacks::Publish>());
    // Reached only for remainder 15; as the default it also makes every path return a stub.
    default:
        *descriptor = qi::ISimProxyDirectiveCallback::descriptor;
        return binderOf(sim.make<FakeSimCallbacks::Directive>());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Two selector bytes are the minimum; an input of just those sends the token with no
    // arguments.
    if (size < 2 || size > 16384) return 0;
    static const bool quiet = (__android_log_set_logger(discard), true);
    (void)quiet;
    // Declared before the stub, so both holders are destroyed after it and outlive the callback
    // fakes that log into them.
    FakeBasicUtilsCallbacks utils;
    FakeSimCallbacks sim;
    android::String16 descriptor;
    android::sp<android::IBinder> stub = makeStub(data[0], utils, sim, &descriptor);
    // Limits the code to 0 through 23, so byte 200 gives 8. Binder numbers interface calls from 1,
    // which leaves 0 as a code below that range.
    const uint32_t code = data[1] % 24;
    android::Parcel request;
    // The token comes first because a stub refuses a request with a foreign one before it reads
    // any argument; purely random bytes would hardly ever get past that check.
    request.writeInterfaceToken(descriptor);
    // Parcel pads each write to a multiple of four bytes, so three input bytes take up four in the
    // request.
    if (size > 2) request.write(data + 2, size - 2);
    android::Parcel reply;
    // BBinder::transact rewinds the request before dispatching, so reading starts at the token.
    // The status is ignored, since an error is a proper answer to a malformed request.
    stub->transact(code, request, &reply, 0);
    return 0;
}
