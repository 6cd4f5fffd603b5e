// The call frame shared by every proxy and stub of this library: token, arguments in order,
// status header, result. Arguments and results are marshalled by type, so each proxy method and
// each stub case names only its code and its fields.
#pragma once

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <binder/Status.h>
#include <utils/Errors.h>
#include <utils/String16.h>
#include <utils/StrongPointer.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace talvane {
namespace talvanekiro {
namespace marshal {

using android::OK;
using android::Parcel;
using android::status_t;
using android::binder::Status;

inline status_t write(Parcel& p, int32_t v) { return p.writeInt32(v); }
inline status_t write(Parcel& p, int64_t v) { return p.writeInt64(v); }
inline status_t write(Parcel& p, bool v) { return p.writeBool(v); }
inline status_t write(Parcel& p, const android::String16& v) { return p.writeString16(v); }
inline status_t write(Parcel& p, const std::vector<uint8_t>& v) { return p.writeByteVector(v); }
// Records travel as nullable parcelables with presence marker 1.
inline status_t write(Parcel& p, const android::Parcelable& v) { return p.writeParcelable(v); }
// Lists of records: int32 count, then each element as a nullable parcelable.
template <typename T>
status_t write(Parcel& p, const std::vector<T>& v) {
    return p.writeParcelableVector(v);
}
template <typename I>
status_t write(Parcel& p, const android::sp<I>& v) {
    return p.writeStrongBinder(android::IInterface::asBinder(v));
}

inline status_t read(const Parcel& p, int32_t* v) { return p.readInt32(v); }
inline status_t read(const Parcel& p, int64_t* v) { return p.readInt64(v); }
inline status_t read(const Parcel& p, bool* v) { return p.readBool(v); }
inline status_t read(const Parcel& p, android::String16* v) { return p.readString16(v); }
inline status_t read(const Parcel& p, std::vector<uint8_t>* v) { return p.readByteVector(v); }
// A presence marker of 0 gives UNEXPECTED_NULL.
inline status_t read(const Parcel& p, android::Parcelable* v) { return p.readParcelable(v); }
// The device's list reader sizes the list from the count the peer announced before it reads a
// single element, so the count is bounded here first: every element takes at least its 4-byte
// presence marker, and a count the rest of the parcel cannot hold is refused before anything is
// allocated.
template <typename T>
status_t read(const Parcel& p, std::vector<T>* v) {
    const size_t start = p.dataPosition();
    int32_t count = 0;
    status_t err = p.readInt32(&count);
    if (err != OK) return err;
    const bool fits = count <= 0 || static_cast<size_t>(count) <= p.dataAvail() / sizeof(int32_t);
    p.setDataPosition(start);
    if (!fits) return android::BAD_VALUE;
    return p.readParcelableVector(v);
}
// A callback argument is never optional: a null binder reads as UNEXPECTED_NULL, like a missing
// record.
template <typename I>
status_t read(const Parcel& p, android::sp<I>* v) {
    android::sp<android::IBinder> binder;
    status_t err = p.readStrongBinder(&binder);
    if (err != OK) return err;
    if (binder == nullptr) return android::UNEXPECTED_NULL;
    *v = android::interface_cast<I>(binder);
    return *v == nullptr ? android::BAD_TYPE : OK;
}

// Roughly what each argument takes on the wire, so a request parcel is sized once instead of
// growing (and copying) several times on its way to a 4 KiB payload.
inline size_t sizeHint(int32_t) { return sizeof(int32_t); }
inline size_t sizeHint(int64_t) { return sizeof(int64_t); }
inline size_t sizeHint(bool) { return sizeof(int32_t); }
inline size_t sizeHint(const android::String16& v) { return 2 * sizeof(int32_t) + 2 * v.size(); }
inline size_t sizeHint(const std::vector<uint8_t>& v) { return 2 * sizeof(int32_t) + v.size(); }
inline size_t sizeHint(const android::Parcelable&) { return 64; }
template <typename T>
size_t sizeHint(const std::vector<T>& v) {
    return sizeof(int32_t) + 64 * v.size();
}
template <typename I>
size_t sizeHint(const android::sp<I>&) {
    return 32;
}

// Both stop at the first failure and return it.
template <typename... Args>
status_t writeAll(Parcel& p, const Args&... args) {
    status_t err = OK;
    ((err = (err == OK ? write(p, args) : err)), ...);
    return err;
}
template <typename... Args>
status_t readAll(const Parcel& p, Args*... args) {
    status_t err = OK;
    ((err = (err == OK ? read(p, args) : err)), ...);
    return err;
}

// Two-way call. A transport or marshalling failure becomes the status; a status that is not ok
// comes back unchanged; the result is assigned only when everything succeeded.
template <typename R, typename... Args>
Status twoWay(android::IBinder* remote, const android::String16& descriptor, uint32_t code, R* result,
              const Args&... args) {
    Parcel data;
    Parcel reply;
    data.setDataCapacity(3 * sizeof(int32_t) + 2 * descriptor.size() + (size_t{0} + ... + sizeHint(args)));
    status_t err = data.writeInterfaceToken(descriptor);
    if (err == OK) err = writeAll(data, args...);
    if (err == OK) err = remote->transact(code, data, &reply, 0);
    if (err != OK) return Status::fromStatusT(err);
    Status status;
    err = status.readFromParcel(reply);
    if (err != OK) return Status::fromStatusT(err);
    if (!status.isOk()) return status;
    R value{};
    err = read(reply, &value);
    if (err != OK) return Status::fromStatusT(err);
    if (result != nullptr) *result = std::move(value);
    return status;
}

// One-way call: the status is whether the transport took it.
template <typename... Args>
Status oneWay(android::IBinder* remote, const android::String16& descriptor, uint32_t code, const Args&... args) {
    Parcel data;
    Parcel reply;
    data.setDataCapacity(3 * sizeof(int32_t) + 2 * descriptor.size() + (size_t{0} + ... + sizeHint(args)));
    status_t err = data.writeInterfaceToken(descriptor);
    if (err == OK) err = writeAll(data, args...);
    if (err == OK) err = remote->transact(code, data, &reply, android::IBinder::FLAG_ONEWAY);
    return Status::fromStatusT(err);
}

// Stub side of a two-way call, after the arguments were read: run the implementation, write its
// status and, when that is ok, the result.
template <typename R, typename Fn>
status_t serve(status_t readStatus, Parcel* reply, Fn&& invoke) {
    if (readStatus != OK) return readStatus;
    R result{};
    Status status = invoke(&result);
    if (reply == nullptr) return OK;
    status_t err = status.writeToParcel(reply);
    if (err != OK || !status.isOk()) return err;
    return write(*reply, static_cast<const R&>(result));
}

// Stub side of a one-way call: the status is written for form's sake, nobody reads it.
template <typename Fn>
status_t serveOneWay(status_t readStatus, Parcel* reply, Fn&& invoke) {
    if (readStatus != OK) return readStatus;
    Status status = invoke();
    if (reply == nullptr) return OK;
    return status.writeToParcel(reply);
}

// What every stub does with the outcome: a missing record or callback is answered with a status
// of exception code -4 instead of a bare transport error.
inline status_t answerNull(status_t err, Parcel* reply) {
    if (err == android::UNEXPECTED_NULL && reply != nullptr) {
        return Status::fromExceptionCode(Status::EX_NULL_POINTER).writeToParcel(reply);
    }
    return err;
}

}  // namespace marshal
}  // namespace talvanekiro
}  // namespace talvane
