// Recording implementations of the service and callback stubs, and a raw binder for requests and
// replies built by hand. Each fake describes every call it receives as one line of text.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <binder/Binder.h>
#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/BnAndroidBLEScanCallback.h>
#include <com/talvane/quillet/interfaces/BnAndroidBTProxy.h>
#include <com/talvane/quillet/interfaces/BnAndroidNetProxy.h>
#include <com/talvane/quillet/interfaces/BnBasicUtils.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsConnStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsDeviceNameChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsInt1Cb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsLocaleChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsOOBEEventCb.h>
#include <com/talvane/quillet/interfaces/BnBasicUtilsRegStateChangeCb.h>
#include <com/talvane/quillet/interfaces/BnBluetoothGattCallback.h>
#include <com/talvane/quillet/interfaces/BnIPMonitorCallback.h>
#include <com/talvane/quillet/interfaces/BnSimProxy.h>
#include <com/talvane/quillet/interfaces/BnSimProxyDirectiveCallback.h>
#include <com/talvane/quillet/interfaces/BnSimProxyEventStatusCallback.h>
#include <com/talvane/quillet/interfaces/BnSimProxyPublishStatusCallback.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace quillet_test {

namespace qi = com::talvane::quillet::interfaces;
namespace bt = android::bluetooth;
using android::binder::Status;

// A list of lines that binder threads may add to while the test thread reads. Each method takes
// the lock for itself only, so two calls in a row, such as size() and then last(), can see
// different states; take one lines() copy when several facts must agree.
class CallLog {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> guard(mLock);
        mLines.push_back(line);
    }
    // Returns a copy made under the lock, so the caller can compare it at leisure while other
    // threads go on adding.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mLines;
    }
    std::string last() const {
        std::lock_guard<std::mutex> guard(mLock);
        // The empty check is needed because back() on an empty vector is undefined. Use size() to
        // tell whether anything was logged at all.
        return mLines.empty() ? "" : mLines.back();
    }
    // Nothing removes a line, so the count only grows, and comparing it before and after a request
    // shows whether the request reached the fake.
    size_t size() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mLines.size();
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mLock;
    // Oldest first; touched only with mLock held.
    std::vector<std::string> mLines;
};

// Goes through ParcelByteArray so that a plain byte vector logged by FakeBTProxy reads the same as
// the ParcelByteArray values logged by FakeGattCallback.
inline std::string bytesText(const std::vector<uint8_t>& bytes) {
    return qi::ParcelByteArray(bytes).toString();
}

// A binder whose transactions a test handles itself, to see or shape the raw parcels.
class RawBinder : public android::BBinder {
public:
    using Handler = std::function<android::status_t(uint32_t, const android::Parcel&,
                                                    android::Parcel*)>;
    // The handler must not be empty: calling an empty std::function throws std::bad_function_call
    // at the first transaction.
    explicit RawBinder(Handler handler) : mHandler(std::move(handler)) {}
    // Hands over the parcels with no token check and no fallback to BBinder, so the handler also
    // has to decide about codes it does not expect. Its return value becomes the status of the
    // transaction. The flags are dropped, and reply may be null when the sender passed none.
    android::status_t onTransact(uint32_t code, const android::Parcel& data,
                                 android::Parcel* reply, uint32_t) override {
        return mHandler(code, data, reply);
    }

private:
    // Lives as long as the binder does, so whatever the handler captured by reference must outlive
    // the last strong reference to this object.
    Handler mHandler;
};

// Each method logs its arguments, fills its out parameter from the fields below and returns
// status. The log line comes first, so a call that is answered with an error is recorded as well.
// The fake keeps no connection state and accepts calls in any order. Apart from the log, the
// fields have no lock, so set them before another thread can call.
class FakeBTProxy : public qi::BnAndroidBTProxy {
public:
    CallLog calls;
    // Shared by all methods, so one error set here fails each of them. It does not hold back the
    // out parameters, which are filled regardless.
    Status status = Status::ok();
    // The bool answer of every method but connectGatt, which reports connId instead.
    bool ok = true;
    // Given out for every connection. The other methods log the id they receive but do not compare
    // it with this one.
    int32_t connId = 12;
    // A strong reference to the callback of the latest connectGatt; it keeps that callback alive
    // until the next connect replaces it or the fake goes away.
    android::sp<qi::IBluetoothGattCallback> lastGattCallback;
    // Copied by getServices into the front of the caller's list.
    std::vector<bt::BluetoothGattService> servicesToReport;
    std::string addressToReport = "C4:7C:8D:6A:3E:01";
    // Length of the list as it arrived in the last getServices call, which shows whether the
    // caller's size made it across.
    size_t servicesReceived = 0;

    // The settings and the callback are unnamed and leave no trace; of the filters only the number
    // is logged. Two filters with scan id 7 give "startBLEScan filters=2 scanId=7".
    Status startBLEScan(const std::vector<bt::le::ScanFilter>& filters, const bt::le::ScanSettings&,
                        const android::sp<qi::IAndroidBLEScanCallback>&, int32_t scanId,
                        bool* okOut) override {
        calls.add("startBLEScan filters=" + std::to_string(filters.size()) +
                  " scanId=" + std::to_string(scanId));
        *okOut = ok;
        return status;
    }
    // Any id is accepted, whether or not a scan was started with it.
    Status stopBLEScan(int32_t scanId, bool* okOut) override {
        calls.add("stopBLEScan " + std::to_string(scanId));
        *okOut = ok;
        return status;
    }
    // Only stores the callback and does not announce a connection; a test does that through
    // lastGattCallback, or with a subclass that calls back from inside the call.
    Status connectGatt(const bt::BluetoothDevice& device, bool autoConnect,
                       const android::sp<qi::IBluetoothGattCallback>& callback, int32_t transport,
                       int32_t* connIdOut) override {
        // std::to_string turns a bool into 0 or 1, so autoConnect false with transport 2 ends the
        // line in "auto=0 transport=2".
        calls.add("connectGatt " + device.address + " auto=" + std::to_string(autoConnect) +
                  " transport=" + std::to_string(transport));
        lastGattCallback = callback;
        *connIdOut = connId;
        return status;
    }
    // Answers through okOut alone. No onServicesDiscovered follows unless the test sends it
    // through lastGattCallback.
    Status discoverServices(int32_t id, bool* okOut) override {
        calls.add("discoverServices " + std::to_string(id));
        *okOut = ok;
        return status;
    }
    // The list is both input and output: its length on arrival is the room available, and the
    // metadata says how many entries to look at.
    Status getServices(int32_t id, std::vector<bt::BluetoothGattService>* services,
                       qi::internal::AndroidBTProxyGetServicesMetadata* metadata,
                       bool* okOut) override {
        calls.add("getServices " + std::to_string(id));
        // The loop below assigns to existing elements and never resizes, so the list goes back
        // with the length recorded here.
        servicesReceived = services->size();
        // Fills the front of the caller's list and says how much of it is valid.
        for (size_t i = 0; i < servicesToReport.size() && i < services->size(); ++i) {
            (*services)[i] = servicesToReport[i];
        }
        // This is the number of services to report, not the number copied. Three services and a
        // list of 20 give 3, with elements 3 to 19 left as they came; 25 services and a list of 20
        // give 25 although 20 were copied.
        metadata->numServices = static_cast<int32_t>(servicesToReport.size());
        // The same address for every id, since the fake does not remember which device was
        // connected.
        metadata->deviceAddress = addressToReport;
        *okOut = ok;
        return status;
    }
    // The brackets separate the two descriptions, so a test can see which text came from the
    // service and which from the characteristic. The value itself is not part of this answer; it
    // belongs to the onCharacteristicRead callback, which the fake does not send.
    Status readCharacteristic(int32_t id, const bt::BluetoothGattService& service,
                              const bt::BluetoothGattCharacteristic& characteristic,
                              bool* okOut) override {
        calls.add("readCharacteristic " + std::to_string(id) + " [" + service.toString() +
                  "] [" + characteristic.toString() + "]");
        *okOut = ok;
        return status;
    }
    // The bytes come last and outside the brackets, in the format of bytesText.
    Status writeCharacteristic(int32_t id, const bt::BluetoothGattService& service,
                               const bt::BluetoothGattCharacteristic& characteristic,
                               const std::vector<uint8_t>& value, bool* okOut) override {
        calls.add("writeCharacteristic " + std::to_string(id) + " [" + service.toString() +
                  "] [" + characteristic.toString() + "] " + bytesText(value));
        *okOut = ok;
        return status;
    }
    // Three bracketed groups run from the outside in: service, characteristic, descriptor. Tests
    // compare the whole line, so this order is part of what they rely on.
    Status readDescriptor(int32_t id, const bt::BluetoothGattService& service,
                          const bt::BluetoothGattCharacteristic& characteristic,
                          const bt::BluetoothGattDescriptor& descriptor, bool* okOut) override {
        calls.add("readDescriptor " + std::to_string(id) + " [" + service.toString() + "] [" +
                  characteristic.toString() + "] [" + descriptor.toString() + "]");
        *okOut = ok;
        return status;
    }
    // The line of readDescriptor with the written bytes added at the end.
    Status writeDescriptor(int32_t id, const bt::BluetoothGattService& service,
                           const bt::BluetoothGattCharacteristic& characteristic,
                           const bt::BluetoothGattDescriptor& descriptor,
                           const std::vector<uint8_t>& value, bool* okOut) override {
        calls.add("writeDescriptor " + std::to_string(id) + " [" + service.toString() + "] [" +
                  characteristic.toString() + "] [" + descriptor.toString() + "] " +
                  bytesText(value));
        *okOut = ok;
        return status;
    }
    // Logs the switch as 1 or 0 and remembers nothing, so turning notifications off does not stop
    // a test from sending onCharacteristicChanged.
    Status setCharacteristicNotification(int32_t id, const bt::BluetoothGattService& service,
                                         const bt::BluetoothGattCharacteristic& characteristic,
                                         bool enable, bool* okOut) override {
        calls.add("setCharacteristicNotification " + std::to_string(id) + " [" +
                  service.toString() + "] [" + characteristic.toString() +
                  "] enable=" + std::to_string(enable));
        *okOut = ok;
        return status;
    }
    // Leaves lastGattCallback in place, so a test can still report the state change after the
    // disconnect.
    Status disconnect(int32_t id, bool* okOut) override {
        calls.add("disconnect " + std::to_string(id));
        *okOut = ok;
        return status;
    }
    // Independent of disconnect: neither call expects the other, and this one keeps the stored
    // callback too.
    Status close(int32_t id, bool* okOut) override {
        calls.add("close " + std::to_string(id));
        *okOut = ok;
        return status;
    }
};

// Logs how many results came or of what kind, and keeps the results themselves in lastResults for
// closer checks.
class FakeScanCallback : public qi::BnAndroidBLEScanCallback {
public:
    CallLog calls;
    // Holds the latest delivery only and has no lock. Both result methods store it before they
    // log, so a test that has seen the new line in calls also sees the results behind it, as long
    // as no further delivery is under way.
    std::vector<bt::le::ScanResult> lastResults;

    Status onBatchScanResults(const std::vector<bt::le::ScanResult>& results) override {
        lastResults = results;
        calls.add("onBatchScanResults " + std::to_string(results.size()));
        return Status::ok();
    }
    // Leaves lastResults alone, so after a failure it still shows the delivery before it.
    Status onScanFailed(int32_t errorCode) override {
        calls.add("onScanFailed " + std::to_string(errorCode));
        return Status::ok();
    }
    Status onScanResult(int32_t callbackType, const bt::le::ScanResult& result) override {
        // Stored as a list of one, so single and batch deliveries are checked through the same
        // field.
        lastResults = {result};
        calls.add("onScanResult " + std::to_string(callbackType));
        return Status::ok();
    }
};

// Turns each GATT event into one line: the method name, the attributes in brackets, the bytes, and
// the status at the end where the event has one. Every method returns ok, so the calling side
// never gets an error from here.
class FakeGattCallback : public qi::BnBluetoothGattCallback {
public:
    CallLog calls;

    // Status first, then the new state: "onConnectionStateChange 0 2" means status 0 and state 2.
    Status onConnectionStateChange(int32_t status, int32_t newState) override {
        calls.add("onConnectionStateChange " + std::to_string(status) + " " +
                  std::to_string(newState));
        return Status::ok();
    }
    Status onServicesDiscovered(int32_t status) override {
        calls.add("onServicesDiscovered " + std::to_string(status));
        return Status::ok();
    }
    // The value arrives as a ParcelByteArray and is printed by its own toString, so the line shows
    // the bytes as they came out of the parcel.
    Status onCharacteristicRead(const bt::BluetoothGattService& service,
                                const bt::BluetoothGattCharacteristic& characteristic,
                                const qi::ParcelByteArray& value, int32_t status) override {
        calls.add("onCharacteristicRead [" + service.toString() + "] [" +
                  characteristic.toString() + "] " + value.toString() + " " +
                  std::to_string(status));
        return Status::ok();
    }
    // Differs from the read line in the method name only, so the name is what tells a read from a
    // write with equal arguments.
    Status onCharacteristicWrite(const bt::BluetoothGattService& service,
                                 const bt::BluetoothGattCharacteristic& characteristic,
                                 const qi::ParcelByteArray& value, int32_t status) override {
        calls.add("onCharacteristicWrite [" + service.toString() + "] [" +
                  characteristic.toString() + "] " + value.toString() + " " +
                  std::to_string(status));
        return Status::ok();
    }
    // A change notification carries no status, so this line ends with the bytes.
    Status onCharacteristicChanged(const bt::BluetoothGattService& service,
                                   const bt::BluetoothGattCharacteristic& characteristic,
                                   const qi::ParcelByteArray& value) override {
        calls.add("onCharacteristicChanged [" + service.toString() + "] [" +
                  characteristic.toString() + "] " + value.toString());
        return Status::ok();
    }
    // The descriptor adds a third bracketed group between the characteristic and the bytes.
    Status onDescriptorRead(const bt::BluetoothGattService& service,
                            const bt::BluetoothGattCharacteristic& characteristic,
                            const bt::BluetoothGattDescriptor& descriptor,
                            const qi::ParcelByteArray& value, int32_t status) override {
        calls.add("onDescriptorRead [" + service.toString() + "] [" + characteristic.toString() +
                  "] [" + descriptor.toString() + "] " + value.toString() + " " +
                  std::to_string(status));
        return Status::ok();
    }
    // Takes the same arguments as onDescriptorRead, in the same order.
    Status onDescriptorWrite(const bt::BluetoothGattService& service,
                             const bt::BluetoothGattCharacteristic& characteristic,
                             const bt::BluetoothGattDescriptor& descriptor,
                             const qi::ParcelByteArray& value, int32_t status) override {
        calls.add("onDescriptorWrite [" + service.toString() + "] [" + characteristic.toString() +
                  "] [" + descriptor.toString() + "] " + value.toString() + " " +
                  std::to_string(status));
        return Status::ok();
    }
};

// Lets the fakes build std::string log lines from String16 arguments, with the same conversion
// that the parcelables use.
inline std::string utf8(const android::String16& text) {
    return qi::internal::toUtf8(text);
}

// Answers every question with a fixed value and keeps the callbacks it is given.
class FakeBasicUtils : public qi::BnBasicUtils {
public:
    CallLog calls;
    // Returned by getters and registrations alike. The out parameters and the stored callbacks are
    // set even when this is an error.
    Status status = Status::ok();
    // This field and the five after it are null until the matching registration, hold the latest
    // callback only, and are never called by the fake. The strong reference keeps a callback
    // usable after the registering call has returned.
    android::sp<qi::IBasicUtilsRegStateChangeCb> regCallback;
    android::sp<qi::IBasicUtilsConnStateChangeCb> connCallback;
    android::sp<qi::IBasicUtilsLocaleChangeCb> localeCallback;
    android::sp<qi::IBasicUtilsOOBEEventCb> oobeCallback;
    android::sp<qi::IBasicUtilsInt1Cb> int1Callback;
    android::sp<qi::IBasicUtilsDeviceNameChangeCb> nameCallback;

    // Common body of all getters that return a String16. It logs the method name without the
    // value, and String16 decodes the char text as UTF-8.
    Status text(const char* method, const char* value, android::String16* out) {
        calls.add(method);
        *out = android::String16(value);
        return status;
    }
    Status getCustomerDirectedID(android::String16* id) override {
        return text("getCustomerDirectedID", "amzn1.account.CID", id);
    }
    // The response combines error code 3 with a token and an expiry of 3600 seconds, so each of
    // its fields has a known value to compare.
    Status getKeelAuthToken(bool flag, qi::KeelAuthTokenResponse* response) override {
        // The std::string is needed for the addition: two plain char pointers cannot be added.
        calls.add(std::string("getKeelAuthToken ") + (flag ? "1" : "0"));
        *response = qi::KeelAuthTokenResponse(qi::KeelAuthTokenResponse::ErrorCode(3), "Atza|t",
                                              3600);
        return status;
    }
    // A fixed answer that does not depend on whether a callback is registered or what was
    // announced through it.
    Status getRegistrationState(bool* registered) override {
        calls.add("getRegistrationState");
        *registered = true;
        return status;
    }
    Status registerForRegStateChange(
            const android::sp<qi::IBasicUtilsRegStateChangeCb>& callback) override {
        calls.add("registerForRegStateChange");
        regCallback = callback;
        return status;
    }
    Status getConnectivityState(bool* connected) override {
        calls.add("getConnectivityState");
        *connected = true;
        return status;
    }
    // Records the registration without reporting the current state; the first onConnStateChange
    // comes when the test calls connCallback.
    Status registerForConnStateChange(
            const android::sp<qi::IBasicUtilsConnStateChangeCb>& callback) override {
        calls.add("registerForConnStateChange");
        connCallback = callback;
        return status;
    }
    Status getLocale(android::String16* locale) override {
        return text("getLocale", "de-DE", locale);
    }
    Status registerForLocaleChange(
            const android::sp<qi::IBasicUtilsLocaleChangeCb>& callback) override {
        calls.add("registerForLocaleChange");
        localeCallback = callback;
        return status;
    }
    Status getPFM(android::String16* value) override {
        return text("getPFM", "A1PA6795UKMFR9", value);
    }
    Status getMaxDownloadSpeed(int32_t* speed) override {
        calls.add("getMaxDownloadSpeed");
        *speed = 2048;
        return status;
    }
    Status isOOBEInProgress(bool* inProgress) override {
        calls.add("isOOBEInProgress");
        *inProgress = true;
        return status;
    }
    Status registerForOOBEEvents(const android::sp<qi::IBasicUtilsOOBEEventCb>& callback) override {
        calls.add("registerForOOBEEvents");
        oobeCallback = callback;
        return status;
    }
    // The key is logged but not stored. There is one slot for all keys, so registering "b" after
    // "a" leaves only the callback of "b".
    Status registerCallbackInt1(const android::String16& key,
                                const android::sp<qi::IBasicUtilsInt1Cb>& callback) override {
        calls.add("registerCallbackInt1 " + utf8(key));
        int1Callback = callback;
        return status;
    }
    // Quotes around the key make an empty one visible in the log. The value is 2 for any key.
    Status getSavedStateInt1(const android::String16& key, int32_t* value) override {
        calls.add("getSavedStateInt1 '" + utf8(key) + "'");
        *value = 2;
        return status;
    }
    Status getDeviceType(android::String16* type) override {
        return text("getDeviceType", "A3S5BH2HU6VAYF", type);
    }
    // The name has a letter outside ASCII: it is 6 bytes in UTF-8 but 5 units in UTF-16, so a
    // conversion that went byte by byte would show up in the comparison.
    Status getDeviceName(android::String16* name) override {
        return text("getDeviceName", "Küche", name);
    }
    Status getCountryOfResidence(android::String16* country) override {
        return text("getCountryOfResidence", "DE", country);
    }
    Status registerForDeviceNameChange(
            const android::sp<qi::IBasicUtilsDeviceNameChangeCb>& callback) override {
        calls.add("registerForDeviceNameChange");
        nameCallback = callback;
        return status;
    }
    Status getDeviceSerialNumber(android::String16* serial) override {
        return text("getDeviceSerialNumber", "G090LF1173620B5M", serial);
    }
};

// One class for the six device-utilities callbacks, so one log shows every change in order.
class FakeBasicUtilsCallbacks {
public:
    // The callbacks point to this log without owning it, so this object must outlive every
    // callback made from it, including those still held by a fake or by another process.
    CallLog calls;

    // log has no initial value here or in the sibling structs. Create them with make(), which sets
    // it; an object built directly would write through an unset pointer.
    struct Reg : qi::BnBasicUtilsRegStateChangeCb {
        CallLog* log;
        Status onRegStateChange(bool registered) override {
            log->add("onRegStateChange " + std::to_string(registered));
            return Status::ok();
        }
    };
    struct Conn : qi::BnBasicUtilsConnStateChangeCb {
        CallLog* log;
        Status onConnStateChange(bool connected) override {
            log->add("onConnStateChange " + std::to_string(connected));
            return Status::ok();
        }
    };
    // The locale is converted to UTF-8 for the log, so a change to ja-JP reads "onLocaleChange
    // ja-JP".
    struct Locale : qi::BnBasicUtilsLocaleChangeCb {
        CallLog* log;
        Status onLocaleChange(const android::String16& locale) override {
            log->add("onLocaleChange " + utf8(locale));
            return Status::ok();
        }
    };
    struct Oobe : qi::BnBasicUtilsOOBEEventCb {
        CallLog* log;
        Status onOOBEEvent(bool inProgress) override {
            log->add("onOOBEEvent " + std::to_string(inProgress));
            return Status::ok();
        }
    };
    // The interface passes a value and no key, so the line cannot tell which key the callback was
    // registered for.
    struct Int1 : qi::BnBasicUtilsInt1Cb {
        CallLog* log;
        Status onCallback(int32_t value) override {
            log->add("onCallback " + std::to_string(value));
            return Status::ok();
        }
    };
    struct Name : qi::BnBasicUtilsDeviceNameChangeCb {
        CallLog* log;
        Status onDeviceNameChange(const android::String16& name) override {
            log->add("onDeviceNameChange " + utf8(name));
            return Status::ok();
        }
    };

    // T must be one of the structs above or another type with a default constructor and a log
    // member. The sp takes the first strong reference at once, so the object is freed when the
    // last holder lets go.
    template <typename T>
    android::sp<T> make() {
        android::sp<T> callback = new T;
        // Set before the callback leaves this function, so no transaction can arrive while the
        // pointer is still unset.
        callback->log = &calls;
        return callback;
    }
};

// Stands in for the network service with one callback slot and fixed texts. The registration calls
// have two separate channels for failure: the binder status and the int32 error value.
class FakeNetProxy : public qi::BnAndroidNetProxy {
public:
    CallLog calls;
    Status status = Status::ok();
    // Written to the out parameter of registerCallback and deregisterCallback, whatever status
    // says. A test can so combine an ok status with an error reported by the service.
    int32_t error = 0;
    android::sp<qi::IIPMonitorCallback> callback;
    Status registerCallback(const android::sp<qi::IIPMonitorCallback>& cb, int32_t* err) override {
        calls.add("registerCallback");
        // A second registration replaces the first without a word in err.
        callback = cb;
        *err = error;
        return status;
    }
    // Takes no callback argument and leaves the stored one set, so a test can still call it
    // afterwards.
    Status deregisterCallback(int32_t* err) override {
        calls.add("deregisterCallback");
        *err = error;
        return status;
    }
    Status getIPAddress(android::String16* address) override {
        calls.add("getIPAddress");
        *address = android::String16("192.168.1.23");
        return status;
    }
    Status getNetworkState(android::String16* state) override {
        calls.add("getNetworkState");
        *state = android::String16("CONNECTED");
        return status;
    }
};

// Both strings are quoted in the line, so an empty address stays visible: value 3 with no address
// and state CONNECTED gives "onIPChanged 3 '' 'CONNECTED'".
class FakeIPMonitor : public qi::BnIPMonitorCallback {
public:
    CallLog calls;
    Status onIPChanged(int32_t value, const android::String16& ipAddress,
                       const android::String16& netState) override {
        calls.add("onIPChanged " + std::to_string(value) + " '" + utf8(ipAddress) + "' '" +
                  utf8(netState) + "'");
        return Status::ok();
    }
};

// Logs each request, keeps its callback and answers with ok and status. It never reports an
// outcome or sends a directive by itself; the test does so through the stored callbacks.
class FakeSimProxy : public qi::BnSimProxy {
public:
    CallLog calls;
    Status status = Status::ok();
    bool ok = true;
    // Null after a sendEvent without a callback, as well as before the first one, so check it
    // before calling. The same holds for publishCallback.
    android::sp<qi::ISimProxyEventStatusCallback> eventCallback;
    android::sp<qi::ISimProxyPublishStatusCallback> publishCallback;
    android::sp<qi::ISimProxyDirectiveCallback> directiveCallback;

    // Covers five of the nine event fields. Payload version, instance, correlation token and
    // endpoint id are left out, so a mix-up among those does not show in the log.
    static std::string describe(const qi::SimProxyEvent& e) {
        return e.getNamespace() + "/" + e.getName() + " payload=" + e.getPayload() +
               " uri=" + e.getURI() + " context=" + std::to_string(e.isDeviceContextIncluded());
    }
    Status sendEvent(const qi::SimProxyEvent& event,
                     const android::sp<qi::ISimProxyEventStatusCallback>& callback,
                     bool* okOut) override {
        // The suffix appears only for a null callback, which proves that the missing callback
        // reached the service as null and did not stop the request.
        calls.add("sendEvent " + describe(event) + (callback == nullptr ? " no-callback" : ""));
        // Stored even when null, so a later event without a callback clears the one from before.
        eventCallback = callback;
        *okOut = ok;
        return status;
    }
    Status publishDeviceCapabilities(
            const qi::SimProxyEvent& event,
            const android::sp<qi::ISimProxyPublishStatusCallback>& callback,
            bool* okOut) override {
        calls.add("publishDeviceCapabilities " + describe(event) +
                  (callback == nullptr ? " no-callback" : ""));
        publishCallback = callback;
        *okOut = ok;
        return status;
    }
    // Namespace and name are logged but do not select a slot: a second registration, even for
    // another directive, replaces directiveCallback.
    Status registerForDirectives(const android::String16& directiveNamespace,
                                 const android::String16& directiveName,
                                 const android::sp<qi::ISimProxyDirectiveCallback>& callback,
                                 bool* okOut) override {
        calls.add("registerForDirectives " + utf8(directiveNamespace) + " " + utf8(directiveName));
        directiveCallback = callback;
        *okOut = ok;
        return status;
    }
};

// Collects results and directives in a single log, so their order across the three callbacks can
// be checked. As with FakeBasicUtilsCallbacks, the callbacks hold a bare pointer to the log and
// must not be called once this object is gone.
class FakeSimCallbacks {
public:
    CallLog calls;
    struct Event : qi::BnSimProxyEventStatusCallback {
        CallLog* log;
        Status onResult(const qi::SimProxyEventResult& result) override {
            // The code is printed as a number: code 2 with retryable true gives "event result 2
            // 1". The first word is needed because a publish result has the same two parts.
            log->add("event result " + std::to_string(result.getCode()) + " " +
                     std::to_string(result.isRetryable()));
            return Status::ok();
        }
    };
    struct Publish : qi::BnSimProxyPublishStatusCallback {
        CallLog* log;
        Status onResult(const qi::SimProxyPublishResult& result) override {
            log->add("publish result " + std::to_string(result.getCode()) + " " +
                     std::to_string(result.isRetryable()));
            return Status::ok();
        }
    };
    // Logs namespace, name and payload; the instance, keys, payload version and correlation token
    // of the directive do not appear.
    struct Directive : qi::BnSimProxyDirectiveCallback {
        CallLog* log;
        Status onDirective(const qi::SimProxyDirective& directive) override {
            log->add("directive " + directive.getNamespace() + "/" + directive.getName() + " " +
                     directive.getPayload());
            return Status::ok();
        }
    };
    template <typename T>
    android::sp<T> make() {
        android::sp<T> callback = new T;
        // Has to come before the return, because log is unset after new T.
        callback->log = &calls;
        return callback;
    }
};

// Sends a hand-built request: the token of `descriptor`, then whatever `fill` writes.
inline android::status_t sendRaw(const android::sp<android::IBinder>& binder, uint32_t code,
                                 const android::String16& descriptor,
                                 const std::function<void(android::Parcel&)>& fill,
                                 android::Parcel* reply) {
    android::Parcel data;
    // The token goes first because a stub checks it before it reads any argument. Passing another
    // interface's descriptor produces a request with the wrong token.
    data.writeInterfaceToken(descriptor);
    fill(data);
    // Flags of 0 make this a two-way call, so reply is complete on return. The returned status
    // tells how the transaction went; an exception raised by the method is inside reply and is
    // read with replyException.
    return binder->transact(code, data, reply, 0);
}

// The exception code of a reply's status header (0 when ok).
inline int32_t replyException(const android::Parcel& reply) {
    // Goes back to the start, as the reply may have been read before. Afterwards the position is
    // just behind the header, where the results of a successful call begin.
    reply.setDataPosition(0);
    Status status;
    // INT32_MIN marks a header that could not be read. It lies far from binder's exception codes,
    // which are 0 or small negative numbers.
    if (status.readFromParcel(reply) != android::OK) return INT32_MIN;
    return status.exceptionCode();
}

} // namespace quillet_test
