// Every record the peer sends, read from arbitrary parcel contents. The first byte picks the
// record; the rest is the parcel.
#include <android/bluetooth/BluetoothDevice.h>
#include <android/bluetooth/BluetoothGattCharacteristic.h>
#include <android/bluetooth/BluetoothGattDescriptor.h>
#include <android/bluetooth/BluetoothGattIncludedService.h>
#include <android/bluetooth/BluetoothGattService.h>
#include <android/bluetooth/le/ScanResult.h>
#include <android/os/ParcelUuid.h>
#include <com/talvane/quillet/interfaces/KeelAuthTokenResponse.h>
#include <com/talvane/quillet/interfaces/ParcelByteArray.h>
#include <com/talvane/quillet/interfaces/SimProxyDirective.h>
#include <com/talvane/quillet/interfaces/SimProxyEvent.h>
#include <com/talvane/quillet/interfaces/SimProxyEventResult.h>
#include <com/talvane/quillet/interfaces/SimProxyPublishResult.h>
#include <com/talvane/quillet/interfaces/internal/AndroidBTProxyGetServicesMetadata.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include <android/log.h>
#include <binder/Parcel.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace com::talvane::quillet::interfaces;

// The read status is ignored on purpose: refusing arbitrary bytes is a normal outcome, and what
// counts is that reading, and destroying a record that may be half filled, does not crash.
template <typename T>
void readOne(const android::Parcel& parcel) {
    T record;
    record.readFromParcel(&parcel);
}

template <typename T>
void readList(const android::Parcel& parcel) {
    std::vector<T> list;
    // A refused list ends the run here; only a complete one is written back.
    if (internal::readRecordList(parcel, &list) != android::OK) return;
    // Whatever was read must still write and be walked without faults.
    android::Parcel out;
    internal::writeRecordList(&out, list);
}

// After a complete read, the service tree's back-references point into the tree just read.
void readServices(const android::Parcel& parcel) {
    std::vector<android::bluetooth::BluetoothGattService> services;
    // The back-references are checked only after a full read, since a failed one may leave the
    // tree partly linked.
    if (internal::readRecordList(parcel, &services) != android::OK) return;
    // The loops must bind by reference: the checks compare addresses, and a copied element would
    // have another address than the one its children point to. They also catch references left
    // stale when a growing vector moves its elements.
    for (const auto& service : services) {
        for (const auto& characteristic : service.characteristics) {
            // The trap ends the process, so the fuzzer records a wrong back-reference as a crash.
            if (characteristic.service != &service) __builtin_trap();
            for (const auto& descriptor : characteristic.descriptors) {
                if (descriptor.characteristic != &characteristic) __builtin_trap();
            }
        }
    }
}

// Millions of inputs each log a line or two; writing them would drown the fuzzer.
void discard(const struct __android_logger_data*, const char*) {}

} // namespace

// Needs at least the selector byte; an input of exactly one byte reads the chosen record from an
// empty parcel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    // A static initializer runs once per process, so the logger is installed on the first accepted
    // input and not again.
    static const bool quiet = (__android_log_set_logger(discard), true);
    (void)quiet;
    android::Parcel parcel;
    // Copies the bytes into the parcel and leaves the read position at 0.
    parcel.setData(data + 1, size - 1);
    // The modulus must equal the number of cases: byte 16 gives 2 and reads a BluetoothDevice.
    // Changing it gives saved inputs another meaning.
    switch (data[0] % 14) {
    case 0: readOne<android::os::ParcelUuid>(parcel); break;
    case 1: readOne<ParcelByteArray>(parcel); break;
    case 2: readOne<android::bluetooth::BluetoothDevice>(parcel); break;
    case 3: readOne<android::bluetooth::BluetoothGattDescriptor>(parcel); break;
    case 4: readOne<android::bluetooth::BluetoothGattCharacteristic>(parcel); break;
    case 5: readOne<android::bluetooth::BluetoothGattIncludedService>(parcel); break;
    case 6: readServices(parcel); break;
    case 7: readList<android::bluetooth::le::ScanResult>(parcel); break;
    case 8: readOne<internal::AndroidBTProxyGetServicesMetadata>(parcel); break;
    case 9: readOne<KeelAuthTokenResponse>(parcel); break;
    case 10: readOne<SimProxyEvent>(parcel); break;
    case 11: readOne<SimProxyDirective>(parcel); break;
    case 12: readOne<SimProxyEventResult>(parcel); break;
    // Unlike case 4, this reads a whole list and also writes it back.
    case 13: readList<android::bluetooth::BluetoothGattCharacteristic>(parcel); break;
    }
    return 0;
}
