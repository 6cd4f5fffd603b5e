// Feeds untrusted bytes to the two parsers a peer controls: the frame decoder (the whole
// input is a frame) and the Parcel readers (the input's tail is parcel data, read in an order
// the input's head picks, with binder objects where the head says they are).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include "ParcelAccess.h"
#include "Wire.h"

namespace {

using android::Parcel;
using android::sp;
using android::String16;

struct Record : android::Parcelable {
    int32_t id = 0;
    String16 name;
    std::vector<uint8_t> bytes;
    android::status_t writeToParcel(Parcel* p) const override {
        p->writeInt32(id);
        p->writeString16(name);
        return p->writeByteVector(bytes);
    }
    android::status_t readFromParcel(const Parcel* p) override {
        android::status_t status = p->readInt32(&id);
        if (status == android::OK) status = p->readString16(&name);
        if (status == android::OK) status = p->readByteVector(&bytes);
        return status;
    }
};

using Read = std::function<void(const Parcel&)>;

const std::vector<Read>& readers() {
    static const std::vector<Read> all = {
            [](const Parcel& p) { p.readInt32(); },
            [](const Parcel& p) { p.readInt64(); },
            [](const Parcel& p) { p.readBool(); },
            [](const Parcel& p) { p.readDouble(); },
            [](const Parcel& p) { String16 s; p.readString16(&s); },
            [](const Parcel& p) { std::unique_ptr<String16> s; p.readString16(&s); },
            [](const Parcel& p) { std::string s; p.readUtf8FromUtf16(&s); },
            [](const Parcel& p) { p.readString8(); },
            [](const Parcel& p) { p.readCString(); },
            [](const Parcel& p) { size_t n; p.readString16Inplace(&n); },
            [](const Parcel& p) { std::vector<uint8_t> v; p.readByteVector(&v); },
            [](const Parcel& p) { std::unique_ptr<std::vector<int8_t>> v; p.readByteVector(&v); },
            [](const Parcel& p) { std::vector<int32_t> v; p.readInt32Vector(&v); },
            [](const Parcel& p) { std::vector<int64_t> v; p.readInt64Vector(&v); },
            [](const Parcel& p) { std::vector<bool> v; p.readBoolVector(&v); },
            [](const Parcel& p) { std::vector<char16_t> v; p.readCharVector(&v); },
            [](const Parcel& p) { std::vector<String16> v; p.readString16Vector(&v); },
            [](const Parcel& p) {
                std::unique_ptr<std::vector<std::unique_ptr<String16>>> v;
                p.readString16Vector(&v);
            },
            [](const Parcel& p) { std::vector<std::string> v; p.readUtf8VectorFromUtf16Vector(&v); },
            [](const Parcel& p) { Record r; p.readParcelable(&r); },
            [](const Parcel& p) { std::unique_ptr<Record> r; p.readParcelable(&r); },
            [](const Parcel& p) { std::vector<Record> v; p.readParcelableVector(&v); },
            [](const Parcel& p) {
                std::unique_ptr<std::vector<std::unique_ptr<Record>>> v;
                p.readParcelableVector(&v);
            },
            [](const Parcel& p) { sp<android::IBinder> b; p.readStrongBinder(&b); },
            [](const Parcel& p) { std::vector<sp<android::IBinder>> v; p.readStrongBinderVector(&v); },
            [](const Parcel& p) { android::binder::Status s; s.readFromParcel(p); },
            [](const Parcel& p) { p.readExceptionCode(); },
            [](const Parcel& p) { p.enforceInterface(String16("kiro.fuzz.IToken")); },
            [](const Parcel& p) { uint8_t raw[6]; p.read(raw, sizeof(raw)); },
            [](const Parcel& p) { p.readInplace(p.dataAvail() / 2 + 1); },
            [](const Parcel& p) { std::vector<int32_t> v; p.resizeOutVector(&v); },
            [](const Parcel& p) { p.setDataPosition(p.dataPosition() / 2); },
    };
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;

    // The decoder reads from a received buffer, which is always suitably aligned.
    std::vector<uint64_t> aligned(size / 8 + 1);
    memcpy(aligned.data(), data, size);
    android::internal::Frame frame;
    if (android::internal::decodeFrame(reinterpret_cast<const uint8_t*>(aligned.data()), size,
                                       &frame) == android::OK) {
        // The receiver reads every pid of an accepted path; they must lie inside the input.
        uint32_t sum = 0;
        for (size_t i = 0; i < android::internal::chainPathWords(frame.header.pathLength); ++i) {
            uint32_t pid;
            memcpy(&pid, frame.path + i * sizeof(pid), sizeof(pid));
            sum += pid;
        }
        volatile uint32_t sink = sum;
        (void)sink;
    }

    // Head: a count of reads, the reads, a count of object slots, the slots; then the data.
    if (size < 2) return 0;
    size_t pos = 0;
    const size_t readCount = data[pos++] % 32;
    if (size - pos < readCount) return 0;
    const uint8_t* reads = data + pos;
    pos += readCount;
    if (pos >= size) return 0;
    const size_t slotCount = data[pos++] % 8;
    if (size - pos < slotCount) return 0;
    const uint8_t* slots = data + pos;
    pos += slotCount;

    // Received parcel data always starts on an 8-byte boundary.
    const size_t payloadSize = size - pos;
    std::vector<uint64_t> payloadStorage(payloadSize / 8 + 1);
    memcpy(payloadStorage.data(), data + pos, payloadSize);
    const auto* payload = reinterpret_cast<const uint8_t*>(payloadStorage.data());
    android::internal::ParcelAccess::Objects objects;
    size_t next = 0;
    for (size_t i = 0; i < slotCount; ++i) {
        const size_t offset = next + static_cast<size_t>(slots[i]) * 4;
        if (offset + sizeof(android::internal::FlatBinder) > payloadSize) break;
        // An object whose owner could not be reached: the readers must cope with it too.
        objects.emplace_back(offset, nullptr);
        next = offset + sizeof(android::internal::FlatBinder);
    }
    Parcel parcel;
    android::internal::ParcelAccess::setReceived(&parcel, payload, payloadSize, true,
                                                 std::move(objects));
    const std::vector<Read>& all = readers();
    for (size_t i = 0; i < readCount; ++i) all[reads[i] % all.size()](parcel);
    return 0;
}
