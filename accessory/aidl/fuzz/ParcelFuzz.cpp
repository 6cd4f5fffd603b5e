// Feeds arbitrary parcels to every record's readFromParcel and to the stubs' onTransact.
//
// Input: byte 0 picks the target, byte 1 bit 0 asks for a valid interface token in front,
// bytes 2..5 are the transaction code (little-endian), the rest is the parcel's content.
#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/AccessoryFilter.h>
#include <talvane/talvanekiro/BulkDataManifest.h>
#include <talvane/talvanekiro/DiscoveredAccessory.h>
#include <talvane/talvanekiro/FeaturePropertySet.h>
#include <talvane/talvanekiro/FirmwareComponent.h>
#include <talvane/talvanekiro/FirmwareInformation.h>
#include <talvane/talvanekiro/KiroBulkDataClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroBulkDataServerCallbackProxy.h>
#include <talvane/talvanekiro/KiroClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroDfuCallbackProxy.h>
#include <talvane/talvanekiro/KiroDiscoveryCallbackProxy.h>

#include <kiro_sim/SimAccessoryService.h>

#include <binder/Parcel.h>
#include <log/log.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace talvane::talvanekiro;
using android::Parcel;
using android::sp;

namespace {

constexpr size_t kMaxInput = 64 * 1024;
// One selector byte, one flag byte and four code bytes. An input of exactly 6 bytes passes the
// size check and leaves the parcel's content empty.
constexpr size_t kHeader = 6;

// The handlers do nothing, so a decoded event has a function to call and the run exercises the
// decoding in front of it.
void ignoreInt(int) {}
void ignoreState(zelAK_aidlAccessoryRef, int, int) {}
void ignoreBytes(zelAK_aidlAccessoryRef, int, zelAK_aidlBytesRef) {}
void ignoreFound(zelAK_aidlDiscoveredAccessoryRef) {}
void ignoreInfo(zelAK_aidlAccessoryRef, zelAK_aidlFirmwareInformationRef) {}
void ignoreFlag(zelAK_aidlAccessoryRef, bool) {}
void ignoreList(zelAK_aidlAccessoryRef, zelAK_aidlManifestListRef) {}
void ignoreManifestInt(zelAK_aidlAccessoryRef, zelAK_aidlManifestRef, int) {}
void ignoreBulkData(zelAK_aidlAccessoryRef, zelAK_aidlManifestRef, int, int, zelAK_aidlBytesRef,
                    zelAK_aidlBytesRef) {}
void ignoreManifest(zelAK_aidlAccessoryRef, zelAK_aidlManifestRef) {}
void ignoreRequest(zelAK_aidlAccessoryRef, zelAK_aidlManifestRef, int, bool) {}
void ignoreBlock(zelAK_aidlAccessoryRef, zelAK_aidlManifestRef, int, int) {}
void ignoreCompleted(zelAK_aidlAccessoryRef, zelAK_aidlManifestRef, int, zelAK_aidlBytesRef) {}

// Slots are filled by position, and two slots with the same signature can be swapped without a
// compile error. The tables live at namespace scope because the proxy classes keep their addresses
// for the whole run.
zelAK_clientCallbacksAidl_t clientTable = {ignoreInt,   ignoreState, ignoreBytes,
                                           ignoreState, ignoreBytes, ignoreState};
zelAK_discoveryCallbacksAidl_t discoveryTable = {ignoreFound};
zelAK_dfuCallbacksAidl_t dfuTable = {ignoreInfo, ignoreState, ignoreFlag, ignoreFlag};
zelAK_bulkDataClientCallbacksAidl_t bulkClientTable = {ignoreList, ignoreManifestInt, ignoreBulkData,
                                                       ignoreManifest};
zelAK_bulkDataServerCallbacksAidl_t bulkServerTable = {ignoreRequest, ignoreBlock, ignoreCompleted, ignoreBytes};

struct Stubs {
    sp<kiro::sim::SimAccessoryService> manager =
            new kiro::sim::SimAccessoryService(kiro::sim::SimConfig::defaults());
    // Target 8 uses entry 0 and target 12 uses entry 4, so reordering this array changes which
    // stub a stored input reaches.
    sp<android::BBinder> callbacks[5] = {new KiroClientCallbackProxy(), new KiroDiscoveryCallbackProxy(),
                                         new KiroDfuCallbackProxy(), new KiroBulkDataClientCallbackProxy(),
                                         new KiroBulkDataServerCallbackProxy()};

    // mCallback is a static member of each proxy class, so the pointer serves all instances. It
    // must be set before a stub receives a transaction, which holds because the stubs are reached
    // through stubs().
    Stubs() {
        KiroClientCallbackProxy::mCallback = &clientTable;
        KiroDiscoveryCallbackProxy::mCallback = &discoveryTable;
        KiroDfuCallbackProxy::mCallback = &dfuTable;
        KiroBulkDataClientCallbackProxy::mCallback = &bulkClientTable;
        KiroBulkDataServerCallbackProxy::mCallback = &bulkServerTable;
    }
};

// Built by the first input that needs a stub and then reused. The object is never deleted, so its
// destructor does not run at exit.
Stubs& stubs() {
    static Stubs* s = new Stubs();
    return *s;
}

// Returns a value so that a static initialiser can run it once per process.
int quietLogs() {
    __android_log_set_minimum_priority(ANDROID_LOG_FATAL);
    return 0;
}

// The write follows whatever status the read returned, so a record only partly filled by a short
// parcel is serialised too.
template <typename T>
void readRecord(const Parcel& in) {
    T record;
    record.readFromParcel(&in);
    Parcel out;
    record.writeToParcel(&out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int quiet = quietLogs();
    (void)quiet;
    // Must come before the header is read, which touches data[0] to data[5].
    if (size < kHeader || size > kMaxInput) return 0;
    // 0 to 6 pick a record, 7 the service and 8 to 12 a callback stub; a first byte of 20 gives 20
    // % 13 = 7. Raising the modulus needs more entries in callbacks, which is indexed by target -
    // 8.
    const uint8_t target = data[0] % 13;
    const bool token = data[1] & 1;
    uint32_t code;
    // Copied because data + 2 need not be aligned for a uint32_t.
    std::memcpy(&code, data + 2, sizeof(code));
    Parcel in;
    switch (target) {
        case 0:
            in.setData(data + kHeader, size - kHeader);
            readRecord<Accessory>(in);
            return 0;
        case 1:
            in.setData(data + kHeader, size - kHeader);
            readRecord<DiscoveredAccessory>(in);
            return 0;
        case 2:
            in.setData(data + kHeader, size - kHeader);
            readRecord<AccessoryFilter>(in);
            return 0;
        case 3:
            in.setData(data + kHeader, size - kHeader);
            readRecord<FeaturePropertySet>(in);
            return 0;
        case 4:
            in.setData(data + kHeader, size - kHeader);
            readRecord<FirmwareComponent>(in);
            return 0;
        case 5:
            in.setData(data + kHeader, size - kHeader);
            readRecord<FirmwareInformation>(in);
            return 0;
        case 6:
            in.setData(data + kHeader, size - kHeader);
            readRecord<BulkDataManifest>(in);
            return 0;
        default: break;
    }
    Stubs& s = stubs();
    sp<android::BBinder> stub = target == 7 ? sp<android::BBinder>(s.manager) : s.callbacks[target - 8];
    // The stub's own descriptor gets the parcel past the token check and on to the field reads.
    // Without it the first content bytes stand where the token is expected.
    if (token) in.writeInterfaceToken(stub->getInterfaceDescriptor());
    // Parcel::write pads to a multiple of four, so 5 content bytes take up 8 here.
    in.write(data + kHeader, size - kHeader);
    in.setDataPosition(0);
    Parcel reply;
    // The status is dropped because a rejected parcel is an ordinary outcome for arbitrary input.
    stub->transact(code, in, &reply, 0);
    // The service outlives this input, so its journal would otherwise keep entries from earlier
    // inputs.
    if (target == 7) s.manager->clearJournal();
    return 0;
}
