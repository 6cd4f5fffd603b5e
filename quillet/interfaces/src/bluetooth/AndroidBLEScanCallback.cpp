// Proxy and stub of the BLE scan callback.
#include <com/talvane/quillet/interfaces/BnAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/BpAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/IAndroidBLEScanCallback.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

// Both processes need the same descriptor text here: each proxy method below passes it along to
// say which interface its transaction code belongs to.
QUILLET_IMPLEMENT_INTERFACE(IAndroidBLEScanCallback, BpAndroidBLEScanCallback,
                            "com.talvane.quillet.interfaces.IAndroidBLEScanCallback")

android::binder::Status BpAndroidBLEScanCallback::onBatchScanResults(
        const std::vector<android::bluetooth::le::ScanResult>& results) {
    // The callback has no output parameter, so the returned Status is all the caller gets back.
    return callRemoteNoResult(
            remote(), IAndroidBLEScanCallback::descriptor,
            IAndroidBLEScanCallback::TRANSACTION_onBatchScanResults, results);
}

android::binder::Status BpAndroidBLEScanCallback::onScanFailed(int32_t errorCode) {
    return callRemoteNoResult(
            remote(), IAndroidBLEScanCallback::descriptor,
            IAndroidBLEScanCallback::TRANSACTION_onScanFailed, errorCode);
}

android::binder::Status BpAndroidBLEScanCallback::onScanResult(int32_t callbackType,
        const android::bluetooth::le::ScanResult& result) {
    // callbackType goes before result because served<> on the stub side has only the parameter
    // order of the interface method to go by.
    return callRemoteNoResult(
            remote(), IAndroidBLEScanCallback::descriptor,
            IAndroidBLEScanCallback::TRANSACTION_onScanResult, callbackType, result);
}

android::status_t BnAndroidBLEScanCallback::onTransact(uint32_t code, const android::Parcel& data,
                                                       android::Parcel* reply, uint32_t flags) {
    // Built once, on the first transaction, and shared by later ones. Each entry ties a code to a
    // served<> instance made from the interface method, so a new callback method needs an entry
    // here as well as a proxy method.
    static const Route<BnAndroidBLEScanCallback> kRoutes[] = {
            {IAndroidBLEScanCallback::TRANSACTION_onBatchScanResults,
             served<&IAndroidBLEScanCallback::onBatchScanResults>},
            {IAndroidBLEScanCallback::TRANSACTION_onScanFailed,
             served<&IAndroidBLEScanCallback::onScanFailed>},
            {IAndroidBLEScanCallback::TRANSACTION_onScanResult,
             served<&IAndroidBLEScanCallback::onScanResult>},
    };
    // The lambda borrows code, data and flags by reference, so it may run only while this call is
    // active.
    return serveTransaction(this, code, data, reply, kRoutes, [&](android::Parcel* out) {
        return android::BBinder::onTransact(code, data, out, flags);
    });
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
