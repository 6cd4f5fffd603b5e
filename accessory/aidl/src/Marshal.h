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

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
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

// Stops at the first failure and returns it.
template <typename... Args>
status_t writeAll(Parcel& p, const Args&... args) {
    status_t err = OK;
    ((err = (err == OK ? write(p, args) : err)), ...);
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

namespace detail {
// A parameter of an interface method, as the stub holds it while serving the call: by value, and
// a trailing pointer (the result of a two-way call) as the value it points to.
template <typename P>
struct Slot {
    using type = std::decay_t<P>;
};
template <typename T>
struct Slot<T*> {
    using type = T;
};

// What a two-way call answers besides its status: what its trailing pointer points to (void for a
// one-way call).
template <typename... Ps>
struct ResultOf {
    using type = void;
};
template <typename P>
struct ResultOf<P> {
    using type = std::conditional_t<std::is_pointer_v<P>, std::remove_pointer_t<P>, void>;
};
template <typename P, typename Q, typename... Ps>
struct ResultOf<P, Q, Ps...> : ResultOf<Q, Ps...> {};

template <typename P, typename T>
status_t readArg(const Parcel& p, T* v) {
    if constexpr (std::is_pointer_v<P>) {
        return OK;
    } else {
        return read(p, v);
    }
}

template <typename P, typename T>
decltype(auto) passArg(T& v) {
    if constexpr (std::is_pointer_v<P>) {
        return &v;
    } else {
        return static_cast<const T&>(v);
    }
}

template <typename Self, typename Base, typename... Ps, size_t... Is>
status_t serveCall(Self* self, Status (Base::*method)(Ps...), const Parcel& in, Parcel* reply,
                   std::index_sequence<Is...>) {
    std::tuple<typename Slot<Ps>::type...> args{};
    // Stops at the first failure, like writeAll.
    status_t err = OK;
    ((err = (err == OK ? readArg<Ps>(in, &std::get<Is>(args)) : err)), ...);
    if (err != OK) return err;
    Status status = (self->*method)(passArg<Ps>(std::get<Is>(args))...);
    if (reply == nullptr) return OK;
    err = status.writeToParcel(reply);
    using R = typename ResultOf<Ps...>::type;
    if constexpr (std::is_void_v<R>) {
        return err;
    } else {
        if (err != OK || !status.isOk()) return err;
        return write(*reply, static_cast<const R&>(std::get<sizeof...(Ps) - 1>(args)));
    }
}
}  // namespace detail

// Stub side of one call, driven by the interface method itself: its parameters are read in order
// and, if none failed, the implementation runs. A trailing pointer parameter makes it a two-way
// call: the status, and the result only when that is ok. Otherwise only the status is written (a
// one-way caller never reads it). Nothing is written when the caller wants no reply.
template <typename Self, typename Base, typename... Ps>
status_t serveCall(Self* self, Status (Base::*method)(Ps...), const Parcel& in, Parcel* reply) {
    return detail::serveCall(self, method, in, reply, std::index_sequence_for<Ps...>{});
}

// What every stub does with the outcome: a missing record or callback is answered with a status
// of exception code -4 instead of a bare transport error.
inline status_t answerNull(status_t err, Parcel* reply) {
    if (err == android::UNEXPECTED_NULL && reply != nullptr) {
        return Status::fromExceptionCode(Status::EX_NULL_POINTER).writeToParcel(reply);
    }
    return err;
}

// A stub's onTransact: the interface's own codes [first, last] are checked against its token and
// served by dispatch; any other code goes to the base, which answers the platform's own.
template <typename Dispatch, typename Base>
status_t transact(android::IBinder* self, uint32_t code, uint32_t first, uint32_t last, const Parcel& data,
                  Parcel* reply, Dispatch&& dispatch, Base&& base) {
    status_t err;
    if (code >= first && code <= last) {
        if (!data.checkInterface(self)) return android::BAD_TYPE;
        err = dispatch();
    } else {
        err = base();
    }
    return answerNull(err, reply);
}

}  // namespace marshal
}  // namespace talvanekiro
}  // namespace talvane
