/*
 * Plays a Bluetooth proxy with two made-up advertisers and a small GATT database. Requests are
 * journaled and checked for injected faults first, then work under mLock on the scans, the
 * connections and the database, and post their callbacks to a shared queue instead of calling the
 * client directly. Scan requests are unpacked by hand into WireScanFilter records, which are
 * compared with the parsed advertisements. Attribute requests succeed only on a connection that is
 * up and discovered, in that order. command() works on the same state, to override answers, push
 * notifications or change a link.
 */
#include "SimBTProxy.h"

#include <cstdio>
#include <ctime>

#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <com/talvane/quillet/interfaces/IAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "SimCore.h"

namespace kiro {
namespace sim {

using namespace com::talvane::quillet::interfaces;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::binder::Status;
using android::bluetooth::BluetoothDevice;
using android::bluetooth::BluetoothGattCharacteristic;
using android::bluetooth::BluetoothGattDescriptor;
using android::bluetooth::BluetoothGattService;
using android::bluetooth::le::ScanRecord;
using android::os::ParcelUuid;

namespace {

// The two halves of the Bluetooth base UUID, 00000000-0000-1000-8000-00805F9B34FB. A short UUID
// takes the place of the first 32 bits.
constexpr int64_t kBaseMost = 0x0000000000001000LL;
// Written as an unsigned literal and then cast, because the top bit is set and the value would not
// fit a signed one.
constexpr int64_t kBaseLeast = static_cast<int64_t>(0x800000805F9B34FBULL);

// Properties and permissions are bit masks held in separate fields, so kPropertyNotify and
// kPermissionWrite can share the value 0x10. The numbers are those of Android's Bluetooth classes,
// which clients compare against.
constexpr int32_t kPropertyRead = 0x02;
constexpr int32_t kPropertyWriteNoResponse = 0x04;
constexpr int32_t kPropertyWrite = 0x08;
constexpr int32_t kPropertyNotify = 0x10;
constexpr int32_t kPermissionRead = 0x01;
constexpr int32_t kPermissionWrite = 0x10;
constexpr int32_t kStateDisconnected = 0;
constexpr int32_t kStateConnected = 2;
constexpr int32_t kCallbackTypeAllMatches = 1;
constexpr int32_t kGattSuccess = 0;

// Shifts the short UUID into the upper half of the most significant bits: 0x180D gives
// 0x0000180D00001000. The sum is done unsigned so that a large value cannot overflow a signed
// type.
std::shared_ptr<ParcelUuid> uuid16(uint32_t shortUuid) {
    uint64_t most = static_cast<uint64_t>(kBaseMost) + (static_cast<uint64_t>(shortUuid) << 32);
    return std::make_shared<ParcelUuid>(static_cast<int64_t>(most), kBaseLeast);
}

// The reverse of uuid16, to keep journal lines short: 0x0000180D00001000 with the base lower half
// prints as "180D". A UUID outside the base range is printed in full.
std::string shortText(const ParcelUuid& uuid) {
    uint64_t most = static_cast<uint64_t>(uuid.getMostSignificantBits());
    if (uuid.getLeastSignificantBits() == kBaseLeast && (most & 0xFFFFFFFFULL) == 0x1000) {
        char text[16];
        std::snprintf(text, sizeof(text), "%04X", static_cast<unsigned>(most >> 32));
        return text;
    }
    return uuid.toString();
}

std::string shortText(const std::shared_ptr<ParcelUuid>& uuid) {
    return uuid != nullptr ? shortText(*uuid) : std::string("-");
}

// Compares values, since a UUID read from a parcel is a different object from the one in the
// database. Two nulls are equal; a null and a UUID are not.
bool sameUuid(const std::shared_ptr<ParcelUuid>& a, const std::shared_ptr<ParcelUuid>& b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return *a == *b;
}

// How the journal names the attribute a GATT request is about.
std::string attributeText(int32_t connId, const BluetoothGattService& service,
                          const BluetoothGattCharacteristic& characteristic) {
    return " connId=" + std::to_string(connId) + " service=" + shortText(service.uuid) +
           " characteristic=" + shortText(characteristic.uuid);
}

// Makes a new array on each call. Changing an attribute thus replaces its pointer and leaves alone
// the array that an earlier copy of the attribute may still share.
std::shared_ptr<ParcelByteArray> bytes(std::vector<uint8_t> value) {
    return std::make_shared<ParcelByteArray>(value);
}

// A missing value is read as an empty one, so the callbacks have an array to carry either way.
std::vector<uint8_t> valueOf(const std::shared_ptr<ParcelByteArray>& value) {
    return value != nullptr ? value->getBytes() : std::vector<uint8_t>();
}

// resize fills up with zeros but would also cut longer data off at 62 bytes. The 37 bytes of the
// heart-rate strap get 25 zeros; in advertising data a zero length byte ends the useful part.
std::vector<uint8_t> padTo62(std::vector<uint8_t> data) {
    data.resize(62, 0);
    return data;
}

// The record is parsed from the padded bytes, the same ones that writeScanResult sends, so filters
// judge a device by what the client will see.
FakeDevice makeDevice(const std::string& address, std::vector<uint8_t> advertising, int32_t rssi,
                      bool connectable) {
    FakeDevice device{address, padTo62(std::move(advertising)), rssi, connectable, ScanRecord()};
    device.parsed = ScanRecord::parseFromBytes(device.advertising);
    return device;
}

// Each advertising block starts with a length that counts the type byte and the payload, so a
// changed payload needs a changed length. In the strap's second block, 5 covers type 0x03 and two
// UUIDs, stored low byte first: 0x0D, 0x18 is 0x180D.
std::vector<FakeDevice> makeDevices() {
    std::vector<FakeDevice> devices;
    // A heart-rate strap: flags, its two services, TX power, battery level as service data and
    // a manufacturer block in the advertisement; its name in the scan response.
    // clang-format off
    devices.push_back(makeDevice(
            SimBTProxy::kHeartRateAddress,
            {0x02, 0x01, 0x06,                         // LE general discoverable, no BR/EDR
             0x05, 0x03, 0x0D, 0x18, 0x0F, 0x18,       // 16-bit UUIDs: heart rate, battery
             0x02, 0x0A, 0x04,                         // TX power +4 dBm
             0x04, 0x16, 0x0F, 0x18, 0x5A,             // battery service data: 90 %
             0x07, 0xFF, 0x59, 0x00, 0x01, 0x02, 0x03, 0x04, // manufacturer 0x0059
             0x0B, 0x09, 'Q', 'u', 'i', 'l', 'l', 'e', 't', ' ', 'H', 'R'},
            -58, true));
    // A non-connectable beacon with only a manufacturer block and a shortened name.
    devices.push_back(makeDevice(
            SimBTProxy::kBeaconAddress,
            {0x02, 0x01, 0x04,
             0x0B, 0xFF, 0x4C, 0x00, 0x02, 0x15, 0xE2, 0xC5, 0x6D, 0xB5, 0xDF, 0xFB,
             0x05, 0x08, 'Q', 'T', 'a', 'g'},
            -77, false));
    // clang-format on
    return devices;
}

// Attributes are looked up by UUID and instance together, which keeps the two 0x2902 descriptors
// (12 and 22) apart. Characteristic instances must be unique across services, because a
// connection's notifying set holds nothing but that number.
std::vector<BluetoothGattService> makeDatabase() {
    BluetoothGattService access(uuid16(0x1800), 1, 0);
    BluetoothGattCharacteristic name(uuid16(0x2A00), 2, kPropertyRead, kPermissionRead);
    // The value has to be set before push_back, which stores a copy; later changes to the local
    // object would not reach the service. The same order is kept for descriptors and
    // characteristics below.
    name.value = bytes({'Q', 'u', 'i', 'l', 'l', 'e', 't', ' ', 'H', 'R'});
    access.characteristics.push_back(name);

    BluetoothGattService battery(uuid16(0x180F), 10, 0);
    BluetoothGattCharacteristic level(uuid16(0x2A19), 11, kPropertyRead | kPropertyNotify,
                                      kPermissionRead);
    level.value = bytes({0x5A});
    BluetoothGattDescriptor levelConfig(uuid16(0x2902), 12, kPermissionRead | kPermissionWrite);
    // Two zero bytes mean that notifications are off in a client configuration descriptor.
    levelConfig.value = bytes({0x00, 0x00});
    level.descriptors.push_back(levelConfig);
    battery.characteristics.push_back(level);

    BluetoothGattService heartRate(uuid16(0x180D), 20, 0);
    // It offers notification only, so readCharacteristic answers false for it although it has a
    // value.
    BluetoothGattCharacteristic measurement(uuid16(0x2A37), 21, kPropertyNotify, 0);
    // The first byte holds the flags, where zero announces an 8-bit rate; 0x48 is 72 beats per
    // minute.
    measurement.value = bytes({0x00, 0x48});
    BluetoothGattDescriptor measurementConfig(uuid16(0x2902), 22,
                                              kPermissionRead | kPermissionWrite);
    measurementConfig.value = bytes({0x00, 0x00});
    measurement.descriptors.push_back(measurementConfig);
    BluetoothGattCharacteristic location(uuid16(0x2A38), 23, kPropertyRead, kPermissionRead);
    location.value = bytes({0x01});
    BluetoothGattCharacteristic control(uuid16(0x2A39), 24, kPropertyWrite, kPermissionWrite);
    control.value = bytes({});
    heartRate.characteristics = {measurement, location, control};
    // The included service is built from the identity of the battery service alone and carries no
    // characteristics of its own.
    heartRate.includedServices.push_back(
            BluetoothGattService(battery.uuid, battery.instanceId, battery.serviceType));

    return {access, battery, heartRate};
}

// Uses the clock that counts from boot and includes sleep, the time base Android uses for scan
// result timestamps.
int64_t nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Scan results are read-only records on the client side, so they are written here by hand in
// the layout the client reads: device marker and address, record marker and raw bytes, RSSI
// and timestamp.
status_t writeScanResult(Parcel* parcel, const FakeDevice& device) {
    // The first 1 marks the scan result itself as present, the next one its device and the third
    // its record. Nothing in the parcel names the fields, so a skipped or swapped write would make
    // the client misread what follows. After an error the remaining writes are skipped.
    status_t result = parcel->writeInt32(1);
    if (result == android::OK) result = parcel->writeInt32(1);
    if (result == android::OK) result = BluetoothDevice(device.address).writeToParcel(parcel);
    if (result == android::OK) result = parcel->writeInt32(1);
    if (result == android::OK) result = ParcelByteArray(device.advertising).writeToParcel(parcel);
    if (result == android::OK) result = parcel->writeInt32(device.rssi);
    if (result == android::OK) result = parcel->writeInt64(nowNanos());
    return result;
}

// Sends a scan callback whose arguments are written by hand, which the generated proxy could not
// do. With flags 0 the call waits for the client to finish. The outcome is dropped, so a client
// that died in the meantime causes no error here.
void callScanCallback(const sp<android::IBinder>& callback, uint32_t code,
                      const std::function<status_t(Parcel*)>& writeArgs) {
    Parcel data;
    Parcel reply;
    // The token must come first, as the receiving stub checks it before reading arguments. If
    // writing fails, no call is made.
    if (data.writeInterfaceToken(IAndroidBLEScanCallback::descriptor) != android::OK ||
        writeArgs(&data) != android::OK) {
        return;
    }
    callback->transact(code, data, &reply, 0);
}

// An absent UUID gives OK and leaves *out as it was, null in a fresh filter. Callers therefore
// look at the status and at the pointer.
status_t readUuidPart(const Parcel& data, std::unique_ptr<ParcelUuid>* out) {
    int32_t present = 0;
    status_t result = data.readInt32(&present);
    if (result != android::OK || present == 0) {
        return result;
    }
    auto uuid = std::make_unique<ParcelUuid>();
    result = uuid->readFromParcel(&data);
    if (result == android::OK) {
        *out = std::move(uuid);
    }
    return result;
}

// A byte array inside a filter: presence, the filter's own count, then the array's layout.
status_t readBytesPart(const Parcel& data, bool* present, std::vector<uint8_t>* out) {
    int32_t marker = 0;
    status_t result = data.readInt32(&marker);
    // An absent array also returns here, with OK and *present still false; the count and the array
    // are then not in the parcel.
    if (result != android::OK || marker == 0) {
        return result;
    }
    int32_t count = 0;
    result = data.readInt32(&count);
    if (result != android::OK) {
        return result;
    }
    ParcelByteArray array;
    result = array.readFromParcel(&data);
    if (result != android::OK) {
        return result;
    }
    // The length is sent twice, and a difference shows that the reader and the writer disagree on
    // the layout.
    if (array.getSize() != count) {
        return android::BAD_VALUE;
    }
    *present = true;
    *out = array.getBytes();
    return android::OK;
}

// Sets *present only once the text has been read, so an empty string can be told from an absent
// one.
status_t readStringPart(const Parcel& data, bool* present, std::string* out) {
    int32_t marker = 0;
    status_t result = data.readInt32(&marker);
    if (result != android::OK || marker == 0) {
        return result;
    }
    String16 text;
    result = data.readString16(&text);
    if (result == android::OK) {
        *present = true;
        *out = internal::toUtf8(text);
    }
    return result;
}

// Reads the parts in wire order. Masks and service data are in the parcel only when the part they
// belong to is present; reading one regardless would swallow the next part's marker. A filter with
// just a name arrives as 1, the text, 0 for the address, 0 for the service UUID, 0 for the service
// data UUID, the manufacturer id and 0 for its data.
status_t readFilter(const Parcel& data, WireScanFilter* filter) {
    status_t result = readStringPart(data, &filter->hasName, &filter->name);
    if (result == android::OK) result = readStringPart(data, &filter->hasAddress, &filter->address);
    if (result == android::OK) result = readUuidPart(data, &filter->serviceUuid);
    if (result == android::OK && filter->serviceUuid != nullptr) {
        result = readUuidPart(data, &filter->serviceUuidMask);
    }
    if (result == android::OK) result = readUuidPart(data, &filter->serviceDataUuid);
    if (result == android::OK && filter->serviceDataUuid != nullptr) {
        result = readBytesPart(data, &filter->hasServiceData, &filter->serviceData);
        // The mask depends on the data, not only on the UUID: a filter may name a service data
        // UUID without giving bytes to compare.
        if (result == android::OK && filter->hasServiceData) {
            result = readBytesPart(data, &filter->hasServiceDataMask, &filter->serviceDataMask);
        }
    }
    // Sent whether or not manufacturer data follows, so it is read without a marker.
    if (result == android::OK) result = data.readInt32(&filter->manufacturerId);
    if (result == android::OK) {
        result = readBytesPart(data, &filter->hasManufacturerData, &filter->manufacturerData);
    }
    if (result == android::OK && filter->hasManufacturerData) {
        result = readBytesPart(data, &filter->hasManufacturerDataMask,
                               &filter->manufacturerDataMask);
    }
    return result;
}

// True when actual starts with wanted, looking only at the bits set in the mask. With actual 01 02
// 03, wanted 01 0F and mask FF F0, the second bytes both become 00 and the result is true. Empty
// wanted bytes match whatever is there.
bool maskedPrefix(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& wanted,
                  const std::vector<uint8_t>* mask) {
    if (actual.size() < wanted.size()) {
        return false;
    }
    for (size_t i = 0; i < wanted.size(); ++i) {
        // Without a mask, or past the end of a short one, the whole byte has to match.
        uint8_t m = mask != nullptr && i < mask->size() ? (*mask)[i] : 0xFF;
        if ((actual[i] & m) != (wanted[i] & m)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The criteria that are present must all hold, so a filter with none of them accepts each device.
// startScan in turn needs only one matching filter.
bool WireScanFilter::matches(const FakeDevice& device) const {
    if (hasName && device.parsed.deviceName != name) {
        return false;
    }
    if (hasAddress && device.address != address) {
        return false;
    }
    if (serviceUuid != nullptr) {
        bool found = false;
        for (const ParcelUuid& uuid : device.parsed.serviceUuids) {
            // -1 has all bits set, so without a mask the UUIDs must be equal in full. With a mask,
            // one advertised UUID that agrees in the masked bits is enough.
            int64_t maskMost = serviceUuidMask ? serviceUuidMask->getMostSignificantBits() : -1;
            int64_t maskLeast = serviceUuidMask ? serviceUuidMask->getLeastSignificantBits() : -1;
            found = found || ((uuid.getMostSignificantBits() & maskMost) ==
                                      (serviceUuid->getMostSignificantBits() & maskMost) &&
                              (uuid.getLeastSignificantBits() & maskLeast) ==
                                      (serviceUuid->getLeastSignificantBits() & maskLeast));
        }
        if (!found) {
            return false;
        }
    }
    if (serviceDataUuid != nullptr) {
        auto data = device.parsed.serviceData.find(*serviceDataUuid);
        if (data == device.parsed.serviceData.end()) {
            return false;
        }
        // A filter without bytes is content that the device advertises data under this UUID. With
        // bytes, the strap's battery data 5A matches a wanted 5A.
        if (hasServiceData && !maskedPrefix(data->second, serviceData,
                                            hasServiceDataMask ? &serviceDataMask : nullptr)) {
            return false;
        }
    }
    // The manufacturer id is compared only when data is given. Empty data then asks just for a
    // block with that id.
    if (hasManufacturerData) {
        auto data = device.parsed.manufacturerData.find(manufacturerId);
        if (data == device.parsed.manufacturerData.end() ||
            !maskedPrefix(data->second, manufacturerData,
                          hasManufacturerDataMask ? &manufacturerDataMask : nullptr)) {
            return false;
        }
    }
    return true;
}

// Writes "-" for an absent part, so that a test can tell it from an empty one. The manufacturer id
// is printed even when no data belongs to it.
std::string WireScanFilter::describe() const {
    return "bt.filter name=" + (hasName ? name : "-") + " address=" + (hasAddress ? address : "-") +
           " serviceUuid=" + (serviceUuid ? shortText(*serviceUuid) : "-") +
           " serviceUuidMask=" + (serviceUuidMask ? shortText(*serviceUuidMask) : "-") +
           " serviceDataUuid=" + (serviceDataUuid ? shortText(*serviceDataUuid) : "-") +
           " serviceData=" + (hasServiceData ? hex(serviceData) : "-") +
           " serviceDataMask=" + (hasServiceDataMask ? hex(serviceDataMask) : "-") +
           " manufacturerId=" + std::to_string(manufacturerId) +
           " manufacturerData=" + (hasManufacturerData ? hex(manufacturerData) : "-") +
           " manufacturerDataMask=" + (hasManufacturerDataMask ? hex(manufacturerDataMask) : "-");
}

SimBTProxy::SimBTProxy() : mDevices(makeDevices()), mDatabase(makeDatabase()) {}

// Takes the scan request before the generated stub sees it, because the filters are unpacked here
// into WireScanFilter. The other requests go through the stub to the overrides below.
status_t SimBTProxy::onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags) {
    if (code == TRANSACTION_startBLEScan) {
        return internal::finishTransaction(serveStartScan(data, reply), reply);
    }
    return BnAndroidBTProxy::onTransact(code, data, reply, flags);
}

// Reads the filter list and then the settings, stopping at the first error. *out may be partly
// filled by then, so it is of use only when the result is OK.
status_t readScanFiltersAndSettings(const Parcel& data, WireScanRequest* out) {
    int32_t count = 0;
    status_t result = data.readInt32(&count);
    if (result != android::OK) {
        return result;
    }
    // A negative count stands for a null list, which is rejected; zero is a valid empty list.
    if (count < 0) {
        return android::UNEXPECTED_NULL;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t present = 0;
        result = data.readInt32(&present);
        if (result != android::OK) {
            return result;
        }
        if (present == 0) {
            return android::UNEXPECTED_NULL;
        }
        WireScanFilter filter;
        result = readFilter(data, &filter);
        if (result != android::OK) {
            return result;
        }
        out->filters.push_back(std::move(filter));
    }
    // The settings have a presence marker of their own and may not be null. Their fields follow in
    // fixed order, and the delay is 64 bits wide: reading it as 32 would shift the two fields
    // after it.
    int32_t present = 0;
    result = data.readInt32(&present);
    if (result == android::OK && present == 0) result = android::UNEXPECTED_NULL;
    if (result == android::OK) result = data.readInt32(&out->scanMode);
    if (result == android::OK) result = data.readInt32(&out->callbackType);
    if (result == android::OK) result = data.readInt32(&out->resultType);
    if (result == android::OK) result = data.readInt64(&out->reportDelayMillis);
    if (result == android::OK) result = data.readInt32(&out->matchMode);
    if (result == android::OK) result = data.readInt32(&out->matches);
    return result;
}

// Arguments are read in the order filters and settings, callback, scan id. Parcel errors come back
// as the transaction's status, while an injected fault is written into the reply as a binder
// Status.
status_t SimBTProxy::serveStartScan(const Parcel& data, Parcel* reply) {
    if (!data.checkInterface(this)) {
        return android::BAD_TYPE;
    }
    WireScanRequest request;
    status_t result = readScanFiltersAndSettings(data, &request);
    sp<android::IBinder> callback;
    if (result == android::OK) result = data.readStrongBinder(&callback);
    // A request without a callback is turned down before it reaches the journal or the scan table.
    if (result == android::OK && callback == nullptr) result = android::UNKNOWN_ERROR;
    int32_t scanId = 0;
    if (result == android::OK) result = data.readInt32(&scanId);
    if (result != android::OK) {
        return result;
    }
    const std::vector<WireScanFilter>& filters = request.filters;

    // Written only after the whole request has been read, so a malformed one leaves no line. The
    // filters follow as lines of their own, in request order.
    simContext().journal.add("bt.startBLEScan filters=" + std::to_string(filters.size()) +
                             " scanMode=" + std::to_string(request.scanMode) +
                             " callbackType=" + std::to_string(request.callbackType) +
                             " resultType=" + std::to_string(request.resultType) +
                             " reportDelay=" + std::to_string(request.reportDelayMillis) +
                             " matchMode=" + std::to_string(request.matchMode) + " matches=" +
                             std::to_string(request.matches) + " scanId=" + std::to_string(scanId));
    for (const WireScanFilter& filter : filters) {
        simContext().journal.add(filter.describe());
    }
    Status status;
    // Checked after the journal lines, so a call that is told to fail is recorded with its
    // filters. No scan id is taken in that case.
    if (simContext().faults.take("bt.startBLEScan", &status)) {
        return status.writeToParcel(reply);
    }
    bool ok = startScan(&filters, request.reportDelayMillis, callback, scanId);
    // The status goes before the result, since a client reads the status first and the value only
    // if it is OK.
    result = Status::ok().writeToParcel(reply);
    if (result == android::OK) result = reply->writeBool(ok);
    return result;
}

// Serves callers in the same process, whose calls do not pass through onTransact. The filters are
// not applied: the null passed to startScan lets each device be heard, and the word "local" marks
// the journal line.
Status SimBTProxy::startBLEScan(const std::vector<android::bluetooth::le::ScanFilter>& /*filters*/,
                                const android::bluetooth::le::ScanSettings& settings,
                                const sp<IAndroidBLEScanCallback>& callback, int32_t scanId,
                                bool* ok) {
    Status failure;
    if (refused("bt.startBLEScan local scanId=" + std::to_string(scanId), "bt.startBLEScan",
                &failure)) {
        return failure;
    }
    *ok = startScan(nullptr, settings.getReportDelayMillis(),
                    android::IInterface::asBinder(callback), scanId);
    return Status::ok();
}

// Takes the scan id and posts what the scan finds. A positive delay gives one batch callback,
// otherwise each device gets its own. It returns false only when the id is held by a callback
// whose process is still alive.
bool SimBTProxy::startScan(const std::vector<WireScanFilter>* filters, int64_t reportDelayMillis,
                           const sp<android::IBinder>& callback, int32_t scanId) {
    std::lock_guard<std::mutex> lock(mLock);
    // The framework forgets the scans of a process that died: its ids are free again.
    auto held = mScans.find(scanId);
    if (held != mScans.end() && held->second != nullptr && held->second->isBinderAlive()) {
        return false;
    }
    mScans[scanId] = callback;
    // An armed scan error is used up by one scan. The start itself still returns true and the
    // failure arrives through the callback; the id is freed again at once.
    if (mScanErrorPending) {
        mScanErrorPending = false;
        mScans.erase(scanId);
        // Copied so that the queued callback does not read a member which a later command may
        // change.
        int32_t error = mScanError;
        simContext().callbacks.post([callback, error] {
            callScanCallback(callback, IAndroidBLEScanCallback::TRANSACTION_onScanFailed,
                             [error](Parcel* data) { return data->writeInt32(error); });
        });
        return true;
    }
    std::vector<FakeDevice> heard;
    for (const FakeDevice& device : mDevices) {
        // No filters means that each device is wanted. In that case the loop condition stops at
        // !wanted and never touches the null pointer.
        bool wanted = filters == nullptr || filters->empty();
        for (size_t i = 0; !wanted && i < filters->size(); ++i) {
            wanted = (*filters)[i].matches(device);
        }
        if (wanted) {
            heard.push_back(device);
        }
    }
    // The batch is sent even when nothing was heard, with a count of 0. The single-result branch
    // sends no callback then.
    if (reportDelayMillis > 0) {
        // The callback and the list are captured by value, as the task may run after this method
        // has returned. The inner function can refer to heard because it is called while the task
        // itself is still running.
        simContext().callbacks.post([callback, heard] {
            callScanCallback(
                    callback, IAndroidBLEScanCallback::TRANSACTION_onBatchScanResults,
                    [&heard](Parcel* data) {
                        status_t result = data->writeInt32(static_cast<int32_t>(heard.size()));
                        for (size_t i = 0; result == android::OK && i < heard.size(); ++i) {
                            result = writeScanResult(data, heard[i]);
                        }
                        return result;
                    });
        });
    } else {
        for (const FakeDevice& device : heard) {
            simContext().callbacks.post([callback, device] {
                callScanCallback(callback, IAndroidBLEScanCallback::TRANSACTION_onScanResult,
                                 [&device](Parcel* data) {
                                     // The callback type is the first argument of onScanResult and
                                     // must be written before the result.
                                     status_t result = data->writeInt32(kCallbackTypeAllMatches);
                                     if (result == android::OK)
                                         result = writeScanResult(data, device);
                                     return result;
                                 });
            });
        }
    }
    return true;
}

// Answers false for an id that is not in use. Results already posted are not withdrawn and may
// still arrive after the stop.
Status SimBTProxy::stopBLEScan(int32_t scanId, bool* ok) {
    Status failure;
    if (refused("bt.stopBLEScan scanId=" + std::to_string(scanId), "bt.stopBLEScan", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *ok = mScans.erase(scanId) != 0;
    return Status::ok();
}

// Gives out a connection id, or -1 without a callback when the address is unknown or not
// connectable, like the beacon. The connected event is only posted, so it is separate from the id
// returned here.
Status SimBTProxy::connectGatt(const BluetoothDevice& device, bool autoConnect,
                               const sp<IBluetoothGattCallback>& callback, int32_t transport,
                               int32_t* connId) {
    Status failure;
    // In these methods refused() runs before mLock is taken. A held call waits after its journal
    // line, and waiting with the lock would block the other calls as well.
    if (refused("bt.connectGatt address=" + device.address + " autoConnect=" +
                        (autoConnect ? "1" : "0") + " transport=" + std::to_string(transport),
                "bt.connectGatt", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    bool connectable = false;
    for (const FakeDevice& known : mDevices) {
        connectable = connectable || (known.address == device.address && known.connectable);
    }
    int32_t id = connectable ? mNextConnId++ : -1;
    // The override serves one call and replaces either outcome: after "set connId 7" even the
    // beacon gets connection 7, and after "set connId -1" the strap fails to connect. The normal
    // counter has moved on for the strap regardless.
    if (mConnIdOverride) {
        mConnIdOverride = false;
        id = mConnIdAnswer;
    }
    *connId = id;
    if (id != -1) {
        // An id that is already in the map gets its entry replaced, which can happen only through
        // the override.
        mConnections[id] = Connection{device.address, callback, {}};
        simContext().callbacks.post(
                [callback] { callback->onConnectionStateChange(kGattSuccess, kStateConnected); });
    }
    return Status::ok();
}

// Marks the connection as discovered at once, so attribute requests work even before the callback
// has been delivered. Answers false for an unknown or lost connection.
Status SimBTProxy::discoverServices(int32_t connId, bool* ok) {
    Status failure;
    if (refused("bt.discoverServices connId=" + std::to_string(connId), "bt.discoverServices",
                &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Connection* connection = connectionLocked(connId);
    *ok = connection != nullptr && connection->connected;
    if (*ok) {
        connection->discovered = true;
        // The copy keeps the callback object alive for the queued task even if close() removes the
        // connection first.
        sp<IBluetoothGattCallback> callback = connection->callback;
        simContext().callbacks.post([callback] { callback->onServicesDiscovered(kGattSuccess); });
    }
    return Status::ok();
}

// Fills the slots of the caller's list and reports their number in the metadata. An unknown
// connection gives false and leaves list and metadata untouched; a known but undiscovered one
// gives true with 0 filled slots.
Status SimBTProxy::getServices(int32_t connId, std::vector<BluetoothGattService>* services,
                               internal::AndroidBTProxyGetServicesMetadata* metadata, bool* ok) {
    Status failure;
    if (refused("bt.getServices connId=" + std::to_string(connId) +
                        " slots=" + std::to_string(services->size()),
                "bt.getServices", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Connection* connection = connectionLocked(connId);
    if (connection == nullptr) {
        *ok = false;
        return Status::ok();
    }
    // Before discovery the client holds no services to list.
    std::vector<BluetoothGattService> all;
    if (connection->discovered) all = mDatabase;
    // Extra services exist in this listing only, so attribute requests on them find nothing. The
    // first one is FF00 with instance 100 and characteristic FE00 with instance 200, clear of the
    // numbers in makeDatabase.
    for (int i = 0; connection->discovered && i < mExtraServices; ++i) {
        BluetoothGattService extra(uuid16(0xFF00 + static_cast<uint32_t>(i)), 100 + i, 0);
        extra.characteristics.push_back(
                BluetoothGattCharacteristic(uuid16(0xFE00 + static_cast<uint32_t>(i)), 200 + i,
                                            kPropertyRead, kPermissionRead));
        all.push_back(extra);
    }
    // The caller's list has the slots the service may fill; it comes back at that length.
    size_t filled = std::min(all.size(), services->size());
    // With three database services and one extra, eight slots give 4 filled and the rest left as
    // they came; two slots give the first two services.
    for (size_t i = 0; i < filled; ++i) {
        (*services)[i] = all[i];
    }
    // The override changes the reported number but not the list, so a test can make the two
    // disagree. It lasts until "set numServices auto".
    int32_t reported = mNumServicesOverride ? mNumServicesAnswer : static_cast<int32_t>(filled);
    *metadata = internal::AndroidBTProxyGetServicesMetadata(reported, connection->address);
    *ok = true;
    return Status::ok();
}

// The caller's objects serve only to find the attribute; properties and value come from the
// database. The value itself travels in the callback.
Status SimBTProxy::readCharacteristic(int32_t connId, const BluetoothGattService& service,
                                      const BluetoothGattCharacteristic& characteristic, bool* ok) {
    Status failure;
    if (refused("bt.readCharacteristic" + attributeText(connId, service, characteristic),
                "bt.readCharacteristic", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Attribute attribute = attributeLocked(connId, service, characteristic);
    Connection* connection = attribute.connection;
    BluetoothGattCharacteristic* found = attribute.characteristic;
    // A GATT client refuses to read what the characteristic does not offer to be read.
    *ok = connection != nullptr && found != nullptr && (found->properties & kPropertyRead) != 0;
    if (*ok) {
        sp<IBluetoothGattCallback> callback = connection->callback;
        // Copies are taken under mLock, because found points into mDatabase and a later write may
        // change it before the task runs.
        BluetoothGattService svc = *attribute.service;
        BluetoothGattCharacteristic ch = *found;
        ParcelByteArray value(valueOf(found->value));
        simContext().callbacks.post([callback, svc, ch, value] {
            callback->onCharacteristicRead(svc, ch, value, kGattSuccess);
        });
    }
    return Status::ok();
}

// Either kind of write property is enough, and both lead to a callback. In the built-in database
// only the control characteristic, 0x2A39, can be written.
Status SimBTProxy::writeCharacteristic(int32_t connId, const BluetoothGattService& service,
                                       const BluetoothGattCharacteristic& characteristic,
                                       const std::vector<uint8_t>& value, bool* ok) {
    Status failure;
    if (refused("bt.writeCharacteristic" + attributeText(connId, service, characteristic) +
                        " value=" + hex(value),
                "bt.writeCharacteristic", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Attribute attribute = attributeLocked(connId, service, characteristic);
    Connection* connection = attribute.connection;
    BluetoothGattCharacteristic* found = attribute.characteristic;
    *ok = connection != nullptr && found != nullptr &&
          (found->properties & (kPropertyWrite | kPropertyWriteNoResponse)) != 0;
    if (*ok) {
        // Stored before the copy for the callback is made, so that copy already carries the new
        // value. The database is shared, so other connections read it too.
        found->value = bytes(value);
        sp<IBluetoothGattCallback> callback = connection->callback;
        BluetoothGattService svc = *attribute.service;
        BluetoothGattCharacteristic ch = *found;
        ParcelByteArray written(value);
        simContext().callbacks.post([callback, svc, ch, written] {
            callback->onCharacteristicWrite(svc, ch, written, kGattSuccess);
        });
    }
    return Status::ok();
}

// Found means readable here: descriptor permissions are not looked at.
Status SimBTProxy::readDescriptor(int32_t connId, const BluetoothGattService& service,
                                  const BluetoothGattCharacteristic& characteristic,
                                  const BluetoothGattDescriptor& descriptor, bool* ok) {
    Status failure;
    if (refused("bt.readDescriptor" + attributeText(connId, service, characteristic) +
                        " descriptor=" + shortText(descriptor.uuid),
                "bt.readDescriptor", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Attribute attribute = attributeLocked(connId, service, characteristic, &descriptor);
    Connection* connection = attribute.connection;
    BluetoothGattDescriptor* found = attribute.descriptor;
    *ok = connection != nullptr && found != nullptr;
    if (*ok) {
        sp<IBluetoothGattCallback> callback = connection->callback;
        BluetoothGattService svc = *attribute.service;
        // attributeLocked finds a descriptor only inside a found characteristic and service, so
        // checking the descriptor covers these pointers as well.
        BluetoothGattCharacteristic chCopy = *attribute.characteristic;
        BluetoothGattDescriptor desc = *found;
        ParcelByteArray value(valueOf(found->value));
        simContext().callbacks.post([callback, svc, chCopy, desc, value] {
            callback->onDescriptorRead(svc, chCopy, desc, value, kGattSuccess);
        });
    }
    return Status::ok();
}

Status SimBTProxy::writeDescriptor(int32_t connId, const BluetoothGattService& service,
                                   const BluetoothGattCharacteristic& characteristic,
                                   const BluetoothGattDescriptor& descriptor,
                                   const std::vector<uint8_t>& value, bool* ok) {
    Status failure;
    if (refused("bt.writeDescriptor" + attributeText(connId, service, characteristic) +
                        " descriptor=" + shortText(descriptor.uuid) + " value=" + hex(value),
                "bt.writeDescriptor", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Attribute attribute = attributeLocked(connId, service, characteristic, &descriptor);
    Connection* connection = attribute.connection;
    BluetoothGattDescriptor* found = attribute.descriptor;
    *ok = connection != nullptr && found != nullptr;
    if (*ok) {
        // Writing a 0x2902 descriptor changes its stored bytes and nothing else; which connections
        // are notified is decided by setCharacteristicNotification.
        found->value = bytes(value);
        sp<IBluetoothGattCallback> callback = connection->callback;
        BluetoothGattService svc = *attribute.service;
        BluetoothGattCharacteristic chCopy = *attribute.characteristic;
        BluetoothGattDescriptor desc = *found;
        ParcelByteArray written(value);
        simContext().callbacks.post([callback, svc, chCopy, desc, written] {
            callback->onDescriptorWrite(svc, chCopy, desc, written, kGattSuccess);
        });
    }
    return Status::ok();
}

// Adds the characteristic to this connection's notifying set or takes it out, which "bt notify"
// consults later. The answer is immediate, with no callback.
Status SimBTProxy::setCharacteristicNotification(int32_t connId,
                                                 const BluetoothGattService& service,
                                                 const BluetoothGattCharacteristic& characteristic,
                                                 bool enable, bool* ok) {
    Status failure;
    if (refused("bt.setCharacteristicNotification" +
                        attributeText(connId, service, characteristic) +
                        " enable=" + (enable ? "1" : "0"),
                "bt.setCharacteristicNotification", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Attribute attribute = attributeLocked(connId, service, characteristic);
    Connection* connection = attribute.connection;
    BluetoothGattCharacteristic* found = attribute.characteristic;
    *ok = connection != nullptr && found != nullptr;
    if (*ok) {
        if (enable) {
            // Uses the instance from the database entry; for a match it equals the caller's.
            connection->notifying.insert(found->instance);
        } else {
            connection->notifying.erase(found->instance);
        }
    }
    return Status::ok();
}

// Ends the link but keeps the entry, so the id stays known until close() and a "bt state" command
// can bring it back. A second disconnect answers false.
Status SimBTProxy::disconnect(int32_t connId, bool* ok) {
    Status failure;
    if (refused("bt.disconnect connId=" + std::to_string(connId), "bt.disconnect", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    Connection* connection = connectionLocked(connId);
    *ok = connection != nullptr && connection->connected;
    if (*ok) {
        connection->connected = false;
        // Cleared along with the link: after a reconnection the client has to discover and
        // subscribe again.
        connection->discovered = false;
        connection->notifying.clear();
        sp<IBluetoothGattCallback> callback = connection->callback;
        simContext().callbacks.post([callback] {
            callback->onConnectionStateChange(kGattSuccess, kStateDisconnected);
        });
    }
    return Status::ok();
}

// Drops the connection in whatever state it is, without a disconnected event. Callbacks already
// posted hold their own reference and are still sent.
Status SimBTProxy::close(int32_t connId, bool* ok) {
    Status failure;
    if (refused("bt.close connId=" + std::to_string(connId), "bt.close", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> lock(mLock);
    *ok = mConnections.erase(connId) != 0;
    return Status::ok();
}

// The caller must hold mLock, and the pointer is good only until the entry is erased.
SimBTProxy::Connection* SimBTProxy::connectionLocked(int32_t connId) {
    auto found = mConnections.find(connId);
    return found != mConnections.end() ? &found->second : nullptr;
}

// The stricter lookup for attribute requests: it gives null for a connection that is unknown, lost
// or not yet discovered.
SimBTProxy::Connection* SimBTProxy::attributeConnectionLocked(int32_t connId) {
    Connection* connection = connectionLocked(connId);
    return connection != nullptr && connection->connected && connection->discovered ? connection
                                                                                    : nullptr;
}

// Returns a pointer into mDatabase, not a copy, so that writes through it last. UUID and instance
// must both match, as a device may offer the same UUID twice.
BluetoothGattService* SimBTProxy::serviceLocked(const BluetoothGattService& wanted) {
    for (BluetoothGattService& service : mDatabase) {
        if (sameUuid(service.uuid, wanted.uuid) && service.instanceId == wanted.instanceId) {
            return &service;
        }
    }
    return nullptr;
}

BluetoothGattCharacteristic* SimBTProxy::characteristicLocked(
        BluetoothGattService& service, const BluetoothGattCharacteristic& wanted) {
    for (BluetoothGattCharacteristic& characteristic : service.characteristics) {
        if (sameUuid(characteristic.uuid, wanted.uuid) &&
            characteristic.instance == wanted.instance) {
            return &characteristic;
        }
    }
    return nullptr;
}

// Looks up the connection and the attribute independently, so a found characteristic says nothing
// about the connection and callers check both. Within the attribute the results build on each
// other: a descriptor implies its characteristic, and that implies its service. Call it with mLock
// held.
SimBTProxy::Attribute SimBTProxy::attributeLocked(int32_t connId,
                                                  const BluetoothGattService& service,
                                                  const BluetoothGattCharacteristic& characteristic,
                                                  const BluetoothGattDescriptor* descriptor) {
    Attribute found;
    found.connection = attributeConnectionLocked(connId);
    found.service = serviceLocked(service);
    found.characteristic =
            found.service != nullptr ? characteristicLocked(*found.service, characteristic) : nullptr;
    // Stays null when no descriptor was asked for or the characteristic is unknown, and the loop
    // is then skipped.
    BluetoothGattCharacteristic* ch = descriptor != nullptr ? found.characteristic : nullptr;
    for (size_t i = 0; ch != nullptr && found.descriptor == nullptr && i < ch->descriptors.size();
         ++i) {
        if (sameUuid(ch->descriptors[i].uuid, descriptor->uuid) &&
            ch->descriptors[i].instance == descriptor->instance) {
            found.descriptor = &ch->descriptors[i];
        }
    }
    return found;
}

// Holds mLock throughout, so a command never lands in the middle of a client's request. A command
// with the wrong shape, or with bad numbers in notify or state, falls through to the usage text.
bool SimBTProxy::command(const std::vector<std::string>& args, std::string* reply) {
    std::lock_guard<std::mutex> lock(mLock);
    long long number = 0;
    if (args.size() == 3 && args[0] == "set") {
        const std::string& key = args[1];
        // Tested before the number is parsed, because "auto" is not a number. For other operands a
        // bad number is reported even when the key is unknown too.
        if (key == "numServices" && args[2] == "auto") {
            mNumServicesOverride = false;
        } else if (!parseInt(args[2], &number)) {
            *reply = "bad number: " + args[2];
            return false;
        } else if (key == "connId") {
            mConnIdOverride = true;
            mConnIdAnswer = static_cast<int32_t>(number);
        } else if (key == "scanError") {
            // Stays armed until the next scan that gets its id; setting it again replaces the
            // error code.
            mScanErrorPending = true;
            mScanError = static_cast<int32_t>(number);
        } else if (key == "extraServices") {
            // Not used up by a call: it applies to each later getServices until it is set again.
            // Zero or less adds nothing.
            mExtraServices = static_cast<int>(number);
        } else if (key == "numServices") {
            mNumServicesOverride = true;
            mNumServicesAnswer = static_cast<int32_t>(number);
        } else {
            *reply = "unknown key: " + key;
            return false;
        }
        *reply = "set";
        return true;
    }
    std::vector<uint8_t> value;
    // The UUID is given as bare hex digits, so "0x" is put in front for parseInt. "notify 2A37
    // 0050" sets the heart rate measurement to the bytes 00 50.
    if (args.size() == 3 && args[0] == "notify" && parseInt("0x" + args[1], &number) &&
        parseHex(args[2], &value)) {
        std::shared_ptr<ParcelUuid> wanted = uuid16(static_cast<uint32_t>(number));
        size_t sent = 0;
        for (BluetoothGattService& service : mDatabase) {
            for (BluetoothGattCharacteristic& characteristic : service.characteristics) {
                if (!sameUuid(characteristic.uuid, wanted)) {
                    continue;
                }
                // The value is stored whether or not anyone is subscribed, so "callbacks=0" still
                // means a changed database.
                characteristic.value = bytes(value);
                // One event goes to each subscribed connection, and the answer counts them: two
                // subscribers give "callbacks=2".
                for (auto& entry : mConnections) {
                    if (entry.second.notifying.count(characteristic.instance) == 0) {
                        continue;
                    }
                    sp<IBluetoothGattCallback> callback = entry.second.callback;
                    BluetoothGattService svc = service;
                    BluetoothGattCharacteristic ch = characteristic;
                    ParcelByteArray changed(value);
                    simContext().callbacks.post([callback, svc, ch, changed] {
                        callback->onCharacteristicChanged(svc, ch, changed);
                    });
                    ++sent;
                }
            }
        }
        *reply = "callbacks=" + std::to_string(sent);
        return true;
    }
    long long status = 0;
    long long state = 0;
    // "state 1 8 0" marks connection 1 as lost and posts an event with status 8 and state 0. Both
    // numbers reach the client as given, and a state other than 2 counts as lost.
    if (args.size() == 4 && args[0] == "state" && parseInt(args[1], &number) &&
        parseInt(args[2], &status) && parseInt(args[3], &state)) {
        Connection* connection = connectionLocked(static_cast<int32_t>(number));
        if (connection == nullptr) {
            *reply = "unknown connection";
            return false;
        }
        // The link is lost or back as the event says; a lost one must be discovered anew.
        connection->connected = state == kStateConnected;
        if (!connection->connected) {
            connection->discovered = false;
            connection->notifying.clear();
        }
        sp<IBluetoothGattCallback> callback = connection->callback;
        simContext().callbacks.post([callback, status, state] {
            callback->onConnectionStateChange(static_cast<int32_t>(status),
                                              static_cast<int32_t>(state));
        });
        *reply = "callbacks=1";
        return true;
    }
    *reply = "usage: bt set connId|scanError|extraServices|numServices <n> | bt notify <uuid16> "
             "<hex> | bt state <connId> <status> <newState>";
    return false;
}

} // namespace sim
} // namespace kiro
