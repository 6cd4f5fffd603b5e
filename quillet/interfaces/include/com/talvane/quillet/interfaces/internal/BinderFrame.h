// The frame shared by every proxy and stub of the native-accessor interfaces: records as nullable
// parcelables, typed lists, callback binders, and the status header around every call.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/Parcelable.h>
#include <binder/Status.h>
#include <utils/String16.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {
namespace internal {

// UTF-16 from the wire as UTF-8, cut at the first NUL character.
std::string toUtf8(const android::String16& text);
android::String16 toUtf16(const std::string& text);

// A record in a request or reply: int32 1, then its fields.
android::status_t writeRecord(android::Parcel* parcel, const android::Parcelable& record);
// UNEXPECTED_NULL for a presence marker 0; otherwise the record's own read status.
android::status_t readRecord(const android::Parcel& parcel, android::Parcelable* record);

// Reads a typed-list count: UNEXPECTED_NULL when negative, NO_MEMORY when more elements are
// announced than the rest of the parcel could hold (each takes at least its marker).
android::status_t readRecordCount(const android::Parcel& parcel, int32_t* count);

// int32 count, then every element as a record.
template <typename T>
android::status_t writeRecordList(android::Parcel* parcel, const std::vector<T>& list) {
    if (list.size() > static_cast<size_t>(INT32_MAX)) return android::BAD_VALUE;
    android::status_t result = parcel->writeInt32(static_cast<int32_t>(list.size()));
    for (size_t i = 0; result == android::OK && i < list.size(); ++i) {
        result = writeRecord(parcel, list[i]);
    }
    return result;
}

// Resizes list to the count read and reads every element in place, so that back-references set
// while reading an element stay valid: elements never move once read. Stops at the first
// element that fails; what was read before stays.
template <typename T>
android::status_t readRecordList(const android::Parcel& parcel, std::vector<T>* list) {
    int32_t count = 0;
    android::status_t result = readRecordCount(parcel, &count);
    if (result != android::OK) return result;
    // readRecordCount allows one element per four bytes left, so the peer cannot size this
    // beyond what it sent.
    list->resize(static_cast<size_t>(count));
    for (T& element : *list) {
        result = readRecord(parcel, &element);
        if (result != android::OK) return result;
    }
    return android::OK;
}

// The binder of a local or remote interface; null for null.
template <typename I>
android::sp<android::IBinder> binderOf(const android::sp<I>& iface) {
    if (iface == nullptr) return nullptr;
    return android::IInterface::asBinder(iface);
}

// A callback binder from a request. UNKNOWN_ERROR for a null binder (unless the caller may send
// none) or one that gives no interface.
template <typename I>
android::status_t readCallback(const android::Parcel& parcel, android::sp<I>* out,
                               bool nullAllowed = false) {
    android::sp<android::IBinder> binder;
    android::status_t result = parcel.readStrongBinder(&binder);
    if (result != android::OK) return result;
    if (binder == nullptr) {
        if (!nullAllowed) return android::UNKNOWN_ERROR;
        *out = nullptr;
        return android::OK;
    }
    android::sp<I> iface = I::asInterface(binder);
    if (iface == nullptr) return android::UNKNOWN_ERROR;
    *out = iface;
    return android::OK;
}

// The local object behind a binder when it answers to I's descriptor, a new proxy otherwise.
template <typename I, typename Bp>
android::sp<I> asInterfaceOf(const android::sp<android::IBinder>& binder) {
    if (binder == nullptr) return nullptr;
    android::sp<android::IInterface> local = binder->queryLocalInterface(I::descriptor);
    if (local != nullptr) return static_cast<I*>(local.get());
    return new Bp(binder);
}

// The proxy side of one two-way call: token, arguments, transaction, status header, results.
// A transport or marshalling error becomes the returned status; a status that is not ok comes back
// unchanged and no result is read, so outputs keep their values.
template <typename WriteArgs, typename ReadResults>
android::binder::Status transactRemote(const android::sp<android::IBinder>& remote,
                                       const android::String16& descriptor, uint32_t code,
                                       WriteArgs&& writeArgs, ReadResults&& readResults) {
    android::binder::Status status;
    if (remote == nullptr) {
        status.setFromStatusT(android::DEAD_OBJECT);
        return status;
    }
    android::Parcel data;
    android::Parcel reply;
    android::status_t result = data.writeInterfaceToken(descriptor);
    if (result == android::OK) result = writeArgs(data);
    if (result == android::OK) result = remote->transact(code, data, &reply, 0);
    if (result == android::OK) result = status.readFromParcel(reply);
    if (result == android::OK) {
        if (!status.isOk()) return status;
        result = readResults(reply);
    }
    if (result != android::OK) status.setFromStatusT(result);
    return status;
}

// A proxy call refused before it was sent because the caller gave no place for a result.
android::binder::Status nullOutput(const char* method);

// The stub side after the implementation ran: the status, then the results when it is ok.
template <typename WriteResults>
android::status_t writeReply(android::Parcel* reply, const android::binder::Status& status,
                             WriteResults&& writeResults) {
    android::status_t result = status.writeToParcel(reply);
    if (result != android::OK || !status.isOk()) return result;
    return writeResults(*reply);
}

inline android::status_t noResults(android::Parcel&) {
    return android::OK;
}

// A missing record ends the transaction with a null-pointer exception reply instead of a bare
// UNEXPECTED_NULL; anything already in the reply is dropped first.
android::status_t finishTransaction(android::status_t result, android::Parcel* reply);

// Fields by type, for the stub frame below: records as nullable parcelables, lists of records
// as typed lists, callbacks as binders that must not be null.
inline android::status_t readField(const android::Parcel& parcel, bool* value) {
    return parcel.readBool(value);
}
inline android::status_t readField(const android::Parcel& parcel, int32_t* value) {
    return parcel.readInt32(value);
}
inline android::status_t readField(const android::Parcel& parcel, android::String16* value) {
    return parcel.readString16(value);
}
inline android::status_t readField(const android::Parcel& parcel, std::vector<uint8_t>* value) {
    return parcel.readByteVector(value);
}
inline android::status_t readField(const android::Parcel& parcel, android::Parcelable* value) {
    return readRecord(parcel, value);
}
template <typename T>
android::status_t readField(const android::Parcel& parcel, std::vector<T>* value) {
    return readRecordList(parcel, value);
}
template <typename I>
android::status_t readField(const android::Parcel& parcel, android::sp<I>* value) {
    return readCallback(parcel, value);
}

inline android::status_t writeField(android::Parcel& parcel, bool value) {
    return parcel.writeBool(value);
}
inline android::status_t writeField(android::Parcel& parcel, int32_t value) {
    return parcel.writeInt32(value);
}
inline android::status_t writeField(android::Parcel& parcel, const android::String16& value) {
    return parcel.writeString16(value);
}
inline android::status_t writeField(android::Parcel& parcel, const android::Parcelable& value) {
    return writeRecord(&parcel, value);
}
template <typename I>
android::status_t writeField(android::Parcel& parcel, const android::sp<I>& value) {
    return parcel.writeStrongBinder(binderOf(value));
}
inline android::status_t writeField(android::Parcel& parcel, const std::vector<uint8_t>& value) {
    return parcel.writeByteVector(value);
}
template <typename T>
android::status_t writeField(android::Parcel& parcel, const std::vector<T>& value) {
    return writeRecordList(&parcel, value);
}

template <typename... Args>
android::status_t writeFields(android::Parcel& parcel, const Args&... args) {
    android::status_t result = android::OK;
    ((result = result == android::OK ? writeField(parcel, args) : result), ...);
    return result;
}

// The proxy side of one two-way call written once: the arguments by type in order, then, when
// the call succeeded, its result (refused before sending when there is no place for it).
template <typename R, typename... Args>
android::binder::Status callRemote(const android::sp<android::IBinder>& remote,
                                   const android::String16& descriptor, uint32_t code,
                                   const char* method, R* result, const Args&... args) {
    if (result == nullptr) return nullOutput(method);
    return transactRemote(
            remote, descriptor, code,
            [&](android::Parcel& data) { return writeFields(data, args...); },
            [&](const android::Parcel& reply) { return readField(reply, result); });
}

// The same for a call without a result.
template <typename... Args>
android::binder::Status callRemoteNoResult(const android::sp<android::IBinder>& remote,
                                           const android::String16& descriptor, uint32_t code,
                                           const Args&... args) {
    return transactRemote(
            remote, descriptor, code,
            [&](android::Parcel& data) { return writeFields(data, args...); }, noResults);
}

// Whether a stub accepts a null callback binder among a method's arguments. Most methods need the
// callback they are given; a few take none as "no report wanted".
enum class Callbacks { Required, Optional };

// The value a stub's argument or result starts with before it is read or filled: value-initialised.
// A record without a default constructor specialises this beside the stub that serves it.
template <typename T>
struct Blank {
    static T make() { return T(); }
};

namespace stub {

template <typename T>
struct IsCallback : std::false_type {};
template <typename I>
struct IsCallback<android::sp<I>> : std::true_type {};

// Where a parameter's value lives while the stub runs: the argument itself, or what the result
// pointer points to.
template <typename P>
using Slot = typename std::remove_cv<
        typename std::remove_pointer<typename std::decay<P>::type>::type>::type;

// A pointer parameter is the method's result; every other one is an argument.
template <typename P>
constexpr bool isResult() {
    return std::is_pointer<P>::value;
}

template <typename P, Callbacks callbacks>
android::status_t readArgument(const android::Parcel& data, Slot<P>* slot) {
    if constexpr (isResult<P>()) {
        (void)data;
        (void)slot;
        return android::OK;
    } else if constexpr (IsCallback<Slot<P>>::value) {
        return readCallback(data, slot, callbacks == Callbacks::Optional);
    } else {
        return readField(data, slot);
    }
}

template <typename P>
android::status_t writeResult(android::Parcel& reply, const Slot<P>& slot) {
    if constexpr (isResult<P>()) {
        return writeField(reply, slot);
    } else {
        (void)reply;
        (void)slot;
        return android::OK;
    }
}

template <typename P>
decltype(auto) pass(Slot<P>& slot) {
    if constexpr (isResult<P>()) {
        return &slot;
    } else {
        return static_cast<const Slot<P>&>(slot);
    }
}

template <typename... P>
constexpr bool resultLastOnly() {
    constexpr bool results[] = {false, isResult<P>()...};
    for (size_t i = 1; i + 1 < sizeof...(P) + 1; ++i) {
        if (results[i]) return false;
    }
    return true;
}

template <Callbacks callbacks, typename Self, typename I, typename... P, size_t... N>
android::status_t serve(Self* self, const android::Parcel& data, android::Parcel* reply,
                        android::binder::Status (I::*method)(P...), std::index_sequence<N...>) {
    (void)data;
    std::tuple<Slot<P>...> slots{Blank<Slot<P>>::make()...};
    android::status_t result = android::OK;
    ((result = result == android::OK ? readArgument<P, callbacks>(data, &std::get<N>(slots))
                                     : result),
     ...);
    if (result != android::OK) return result;
    android::binder::Status returned = (self->*method)(pass<P>(std::get<N>(slots))...);
    return writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
        android::status_t written = android::OK;
        ((written = written == android::OK ? writeResult<P>(out, std::get<N>(slots)) : written),
         ...);
        return written;
    });
}

} // namespace stub

// The stub side of one two-way call written once: checks the token, reads every argument in
// order (stopping at the first that fails), runs the method, and writes the status and, when it
// is ok, the result. Arguments are the method's value parameters; its result, when it has one, is
// its last parameter, a pointer, which starts as its Blank.
template <Callbacks callbacks = Callbacks::Required, typename Self, typename I, typename... P>
android::status_t serveCall(Self* self, const android::Parcel& data, android::Parcel* reply,
                            android::binder::Status (I::*method)(P...)) {
    static_assert(stub::resultLastOnly<P...>(), "only the last parameter may be the result");
    if (!data.checkInterface(self)) return android::BAD_TYPE;
    return stub::serve<callbacks>(self, data, reply, method, std::index_sequence_for<P...>{});
}

// One entry of a stub's table: a transaction code and what serves it.
template <typename Self>
struct Route {
    uint32_t code;
    android::status_t (*serve)(Self* self, const android::Parcel& data, android::Parcel* reply);
};

// The usual entry: the method served by serveCall.
template <auto method, Callbacks callbacks = Callbacks::Required, typename Self>
android::status_t served(Self* self, const android::Parcel& data, android::Parcel* reply) {
    return serveCall<callbacks>(self, data, reply, method);
}

// A stub's onTransact written once: a caller that wants no reply gets a scratch one, the code
// goes to its entry of routes or, when it has none, to fallback(reply), the binder's own
// handling, and finishTransaction ends every transaction.
template <typename Self, size_t N, typename Fallback>
android::status_t serveTransaction(Self* self, uint32_t code, const android::Parcel& data,
                                   android::Parcel* reply, const Route<Self> (&routes)[N],
                                   Fallback&& fallback) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    for (const Route<Self>& route : routes) {
        if (route.code == code) return finishTransaction(route.serve(self, data, reply), reply);
    }
    return finishTransaction(fallback(reply), reply);
}

} // namespace internal
} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop

// Defines the part every interface and its proxy have alike: the descriptor, the interface cast
// (the local object when the binder is one, a new proxy otherwise), getInterfaceDescriptor and the
// proxy's constructor. Only the names differ, and a template cannot supply those to out-of-class
// definitions. Used in the interface's namespace.
#define QUILLET_IMPLEMENT_INTERFACE(I, Bp, name)                                                   \
    const android::String16 I::descriptor(name);                                                   \
                                                                                                   \
    android::sp<I> I::asInterface(const android::sp<android::IBinder>& binder) {                   \
        return ::com::talvane::quillet::interfaces::internal::asInterfaceOf<I, Bp>(binder);        \
    }                                                                                              \
                                                                                                   \
    const android::String16& I::getInterfaceDescriptor() const {                                   \
        return descriptor;                                                                         \
    }                                                                                              \
                                                                                                   \
    Bp::Bp(const android::sp<android::IBinder>& remote) : android::BpInterface<I>(remote) {}
