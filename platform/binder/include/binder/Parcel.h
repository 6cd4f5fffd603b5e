#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <binder/IInterface.h>
#include <binder/Parcelable.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/String8.h>

namespace android {

class IPCThreadState;

namespace internal {
class ParcelAccess;
}

// The container of one binder call's arguments or results. Values are laid out in 4-byte
// little-endian slots; binder objects are recorded so the transport can carry them to
// another process and back.
//
// Every read checks what remains before it copies or allocates and returns a status instead
// of reading out of bounds: NOT_ENOUGH_DATA when the data ends early, BAD_VALUE for a
// length that cannot be right, UNEXPECTED_NULL for a null where a value is required, BAD_TYPE
// for a binder object where none was written. Out-parameters are written only on success.
// The value-returning reads give 0 / empty / null on failure. A failed read leaves the
// position where it was.
class Parcel {
public:
    Parcel();
    ~Parcel();

    const uint8_t* data() const;
    size_t dataSize() const;
    // Bytes left between the position and the end.
    size_t dataAvail() const;
    size_t dataPosition() const;
    size_t dataCapacity() const;

    // Grows with zeros or truncates (dropping binder objects past the new end).
    status_t setDataSize(size_t size);
    // Positions past the end are clamped to the end.
    void setDataPosition(size_t pos) const;
    status_t setDataCapacity(size_t size);
    // Replaces the content with a copy of `buffer`; binder objects cannot come this way.
    status_t setData(const uint8_t* buffer, size_t len);
    // Appends `len` bytes of `parcel` from `start`, with the binder objects inside them.
    status_t appendFrom(const Parcel* parcel, size_t start, size_t len);
    void freeData();

    bool hasFileDescriptors() const;
    size_t objectsCount() const;

    // The interface token: the descriptor, checked by the receiving stub.
    status_t writeInterfaceToken(const String16& interface);
    // Reads the token and compares it with `interface` / with the binder's descriptor.
    bool enforceInterface(const String16& interface, IPCThreadState* threadState = nullptr) const;
    bool checkInterface(IBinder* binder) const;

    // Raw bytes, padded with zeros to a multiple of 4.
    status_t write(const void* data, size_t len);
    // Reserves `len` bytes (padded) and returns where to write them; null if too large.
    void* writeInplace(size_t len);
    status_t writeUnpadded(const void* data, size_t len);
    status_t writeInt32(int32_t val);
    status_t writeUint32(uint32_t val);
    status_t writeInt64(int64_t val);
    status_t writeUint64(uint64_t val);
    status_t writeFloat(float val);
    status_t writeDouble(double val);
    status_t writeIntPtr(intptr_t val);
    status_t writeCString(const char* str);
    status_t writeString8(const String8& str);
    status_t writeString16(const String16& str);
    status_t writeString16(const std::unique_ptr<String16>& str);
    status_t writeString16(const char16_t* str, size_t len);
    // UTF-8 in, written as the same String16 the reader's readString16 sees.
    status_t writeUtf8AsUtf16(const std::string& str);
    status_t writeUtf8AsUtf16(const std::unique_ptr<std::string>& str);
    status_t writeStrongBinder(const sp<IBinder>& val);
    status_t writeInt32Array(size_t len, const int32_t* val);
    status_t writeByteArray(size_t len, const uint8_t* val);
    status_t writeBool(bool val);
    status_t writeChar(char16_t val);
    status_t writeByte(int8_t val);

    status_t writeByteVector(const std::vector<int8_t>& val);
    status_t writeByteVector(const std::unique_ptr<std::vector<int8_t>>& val);
    status_t writeByteVector(const std::vector<uint8_t>& val);
    status_t writeByteVector(const std::unique_ptr<std::vector<uint8_t>>& val);
    status_t writeInt32Vector(const std::vector<int32_t>& val);
    status_t writeInt32Vector(const std::unique_ptr<std::vector<int32_t>>& val);
    status_t writeInt64Vector(const std::vector<int64_t>& val);
    status_t writeInt64Vector(const std::unique_ptr<std::vector<int64_t>>& val);
    status_t writeFloatVector(const std::vector<float>& val);
    status_t writeFloatVector(const std::unique_ptr<std::vector<float>>& val);
    status_t writeDoubleVector(const std::vector<double>& val);
    status_t writeDoubleVector(const std::unique_ptr<std::vector<double>>& val);
    status_t writeBoolVector(const std::vector<bool>& val);
    status_t writeBoolVector(const std::unique_ptr<std::vector<bool>>& val);
    status_t writeCharVector(const std::vector<char16_t>& val);
    status_t writeCharVector(const std::unique_ptr<std::vector<char16_t>>& val);
    status_t writeString16Vector(const std::vector<String16>& val);
    status_t writeString16Vector(const std::unique_ptr<std::vector<std::unique_ptr<String16>>>& val);
    status_t writeUtf8VectorAsUtf16Vector(const std::vector<std::string>& val);
    status_t writeUtf8VectorAsUtf16Vector(
            const std::unique_ptr<std::vector<std::unique_ptr<std::string>>>& val);
    status_t writeStrongBinderVector(const std::vector<sp<IBinder>>& val);
    status_t writeStrongBinderVector(const std::unique_ptr<std::vector<sp<IBinder>>>& val);

    // An int32 count (-1 for null) then each element as a nullable parcelable.
    template <typename T>
    status_t writeParcelableVector(const std::vector<T>& val);
    template <typename T>
    status_t writeParcelableVector(const std::unique_ptr<std::vector<std::unique_ptr<T>>>& val);
    template <typename T>
    status_t writeParcelableVector(const std::shared_ptr<std::vector<std::unique_ptr<T>>>& val);

    // int32 1 then the fields; a null parcelable is int32 0.
    template <typename T>
    status_t writeNullableParcelable(const std::unique_ptr<T>& parcelable);
    status_t writeParcelable(const Parcelable& parcelable);

    // The size of a vector the callee fills (-1 for null), as stubs of out-arrays expect.
    template <typename T>
    status_t writeVectorSize(const std::vector<T>& val);
    template <typename T>
    status_t writeVectorSize(const std::unique_ptr<std::vector<T>>& val);

    // The reply header of a call that threw nothing.
    status_t writeNoException();

    status_t read(void* outData, size_t len) const;
    // A pointer into the parcel for `len` bytes (the position moves past the padding);
    // null when fewer remain. Valid until the parcel changes.
    const void* readInplace(size_t len) const;
    int32_t readInt32() const;
    status_t readInt32(int32_t* pArg) const;
    uint32_t readUint32() const;
    status_t readUint32(uint32_t* pArg) const;
    int64_t readInt64() const;
    status_t readInt64(int64_t* pArg) const;
    uint64_t readUint64() const;
    status_t readUint64(uint64_t* pArg) const;
    float readFloat() const;
    status_t readFloat(float* pArg) const;
    double readDouble() const;
    status_t readDouble(double* pArg) const;
    intptr_t readIntPtr() const;
    status_t readIntPtr(intptr_t* pArg) const;
    bool readBool() const;
    status_t readBool(bool* pArg) const;
    char16_t readChar() const;
    status_t readChar(char16_t* pArg) const;
    int8_t readByte() const;
    status_t readByte(int8_t* pArg) const;

    status_t readUtf8FromUtf16(std::string* str) const;
    status_t readUtf8FromUtf16(std::unique_ptr<std::string>* str) const;

    // Null when no terminated string fits in what remains.
    const char* readCString() const;
    String8 readString8() const;
    status_t readString8(String8* pArg) const;
    String16 readString16() const;
    // A null string gives UNEXPECTED_NULL here and a null pointer in the unique_ptr form.
    status_t readString16(String16* pArg) const;
    status_t readString16(std::unique_ptr<String16>* pArg) const;
    const char16_t* readString16Inplace(size_t* outLen) const;

    sp<IBinder> readStrongBinder() const;
    // A null binder is OK and gives null, as the device's reader does: a peer may always send
    // one, so every caller checks. BAD_TYPE for bytes that were never written as a binder.
    status_t readStrongBinder(sp<IBinder>* val) const;
    // As above, then the interface cast: BAD_TYPE when a non-null binder gives no interface.
    template <typename T>
    status_t readStrongBinder(sp<T>* val) const;
    status_t readStrongBinderVector(std::vector<sp<IBinder>>* val) const;
    status_t readStrongBinderVector(std::unique_ptr<std::vector<sp<IBinder>>>* val) const;

    status_t readByteVector(std::vector<int8_t>* val) const;
    status_t readByteVector(std::unique_ptr<std::vector<int8_t>>* val) const;
    status_t readByteVector(std::vector<uint8_t>* val) const;
    status_t readByteVector(std::unique_ptr<std::vector<uint8_t>>* val) const;
    status_t readInt32Vector(std::vector<int32_t>* val) const;
    status_t readInt32Vector(std::unique_ptr<std::vector<int32_t>>* val) const;
    status_t readInt64Vector(std::vector<int64_t>* val) const;
    status_t readInt64Vector(std::unique_ptr<std::vector<int64_t>>* val) const;
    status_t readFloatVector(std::vector<float>* val) const;
    status_t readFloatVector(std::unique_ptr<std::vector<float>>* val) const;
    status_t readDoubleVector(std::vector<double>* val) const;
    status_t readDoubleVector(std::unique_ptr<std::vector<double>>* val) const;
    status_t readBoolVector(std::vector<bool>* val) const;
    status_t readBoolVector(std::unique_ptr<std::vector<bool>>* val) const;
    status_t readCharVector(std::vector<char16_t>* val) const;
    status_t readCharVector(std::unique_ptr<std::vector<char16_t>>* val) const;
    status_t readString16Vector(std::vector<String16>* val) const;
    status_t readString16Vector(std::unique_ptr<std::vector<std::unique_ptr<String16>>>* val) const;
    status_t readUtf8VectorFromUtf16Vector(std::vector<std::string>* val) const;
    status_t readUtf8VectorFromUtf16Vector(
            std::unique_ptr<std::vector<std::unique_ptr<std::string>>>* val) const;

    // A count of -1 (null) gives UNEXPECTED_NULL in the plain-vector form; each element must
    // be present (marker 1) in the plain form and may be null in the unique_ptr form.
    template <typename T>
    status_t readParcelableVector(std::vector<T>* val) const;
    template <typename T>
    status_t readParcelableVector(std::unique_ptr<std::vector<std::unique_ptr<T>>>* val) const;

    // Marker 0 (null) gives UNEXPECTED_NULL; any other marker is followed by the fields.
    status_t readParcelable(Parcelable* parcelable) const;
    // Marker 0 gives a null pointer and OK.
    template <typename T>
    status_t readParcelable(std::unique_ptr<T>* parcelable) const;

    // Sizes an out-vector from the count writeVectorSize wrote (bounded by what remains).
    template <typename T>
    status_t resizeOutVector(std::vector<T>* val) const;
    template <typename T>
    status_t resizeOutVector(std::unique_ptr<std::vector<T>>* val) const;

    // The exception code of a reply header, 0 when none was thrown.
    int32_t readExceptionCode() const;

private:
    // The nullable list form shared by the unique_ptr and shared_ptr overloads: -1 for no list.
    template <typename T>
    status_t writeNullableParcelableList(const std::vector<std::unique_ptr<T>>* val);

    friend class internal::ParcelAccess;

    static constexpr size_t kMaxOutVectorSize = (1u << 20) / 4;

    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    status_t growData(size_t len);
    status_t finishWrite(size_t len);
    void* writeSpace(size_t paddedLen);
    const void* readSpace(size_t paddedLen) const;
    status_t readVectorCount(int32_t* count, size_t minElementSize) const;
    status_t writeNullMarkerOrCount(bool isNull, size_t count);

    status_t makeWritable();

    struct Object;
    // Owned memory from malloc, or (while mOwnsData is false) a received buffer the transport
    // lends for the duration of a call; the first change copies it.
    uint8_t* mData = nullptr;
    size_t mDataSize = 0;
    size_t mDataCapacity = 0;
    mutable size_t mDataPos = 0;
    bool mOwnsData = true;
    std::vector<Object> mObjects;
};

template <typename T>
status_t Parcel::writeParcelableVector(const std::vector<T>& val) {
    status_t status = writeVectorSize(val);
    for (const T& element : val) {
        if (status != OK) break;
        status = writeParcelable(element);
    }
    return status;
}

template <typename T>
status_t Parcel::writeNullableParcelableList(const std::vector<std::unique_ptr<T>>* val) {
    if (val == nullptr) return writeInt32(-1);
    status_t status = writeVectorSize(*val);
    for (const std::unique_ptr<T>& element : *val) {
        if (status != OK) break;
        status = writeNullableParcelable(element);
    }
    return status;
}

template <typename T>
status_t Parcel::writeParcelableVector(
        const std::unique_ptr<std::vector<std::unique_ptr<T>>>& val) {
    return writeNullableParcelableList(val.get());
}

template <typename T>
status_t Parcel::writeParcelableVector(
        const std::shared_ptr<std::vector<std::unique_ptr<T>>>& val) {
    return writeNullableParcelableList(val.get());
}

template <typename T>
status_t Parcel::writeNullableParcelable(const std::unique_ptr<T>& parcelable) {
    if (!parcelable) return writeInt32(0);
    return writeParcelable(*parcelable);
}

template <typename T>
status_t Parcel::writeVectorSize(const std::vector<T>& val) {
    if (val.size() > INT32_MAX) return BAD_VALUE;
    return writeInt32(static_cast<int32_t>(val.size()));
}

template <typename T>
status_t Parcel::writeVectorSize(const std::unique_ptr<std::vector<T>>& val) {
    if (!val) return writeInt32(-1);
    return writeVectorSize(*val);
}

template <typename T>
status_t Parcel::readStrongBinder(sp<T>* val) const {
    sp<IBinder> binder;
    status_t status = readStrongBinder(&binder);
    if (status != OK) return status;
    sp<T> cast = interface_cast<T>(binder);
    if (cast == nullptr && binder != nullptr) return BAD_TYPE;
    *val = cast;
    return OK;
}

template <typename T>
status_t Parcel::readParcelableVector(std::vector<T>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    // Each element takes at least its 4-byte marker, so a count can never outgrow the data.
    status_t status = readVectorCount(&count, sizeof(int32_t));
    if (status != OK) return status;
    if (count < 0) {
        mDataPos = start;
        return UNEXPECTED_NULL;
    }
    std::vector<T> result;
    for (int32_t i = 0; i < count && status == OK; ++i) {
        result.emplace_back();
        status = readParcelable(&result.back());
    }
    if (status != OK) {
        mDataPos = start;
        return status;
    }
    *val = std::move(result);
    return OK;
}

template <typename T>
status_t Parcel::readParcelableVector(std::unique_ptr<std::vector<std::unique_ptr<T>>>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    status_t status = readVectorCount(&count, sizeof(int32_t));
    if (status != OK) return status;
    if (count < 0) {
        val->reset();
        return OK;
    }
    auto result = std::make_unique<std::vector<std::unique_ptr<T>>>();
    for (int32_t i = 0; i < count && status == OK; ++i) {
        result->emplace_back();
        status = readParcelable(&result->back());
    }
    if (status != OK) {
        mDataPos = start;
        return status;
    }
    *val = std::move(result);
    return OK;
}

template <typename T>
status_t Parcel::readParcelable(std::unique_ptr<T>* parcelable) const {
    const size_t start = mDataPos;
    int32_t marker = 0;
    status_t status = readInt32(&marker);
    if (status != OK) return status;
    if (marker == 0) {
        parcelable->reset();
        return OK;
    }
    mDataPos = start;
    auto result = std::make_unique<T>();
    status = readParcelable(result.get());
    if (status != OK) return status;
    *parcelable = std::move(result);
    return OK;
}

template <typename T>
status_t Parcel::resizeOutVector(std::vector<T>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    status_t status = readInt32(&count);
    if (status != OK) return status;
    if (count < 0) {
        mDataPos = start;
        return UNEXPECTED_NULL;
    }
    // The callee fills the vector, so its size has no data behind it here; cap it at what one
    // reply could carry back (at least 4 bytes an element) instead.
    if (static_cast<size_t>(count) > kMaxOutVectorSize) {
        mDataPos = start;
        return BAD_VALUE;
    }
    val->resize(static_cast<size_t>(count));
    return OK;
}

template <typename T>
status_t Parcel::resizeOutVector(std::unique_ptr<std::vector<T>>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    status_t status = readInt32(&count);
    if (status != OK) return status;
    if (count < 0) {
        val->reset();
        return OK;
    }
    if (static_cast<size_t>(count) > kMaxOutVectorSize) {
        mDataPos = start;
        return BAD_VALUE;
    }
    val->reset(new std::vector<T>());
    (*val)->resize(static_cast<size_t>(count));
    return OK;
}

}  // namespace android
