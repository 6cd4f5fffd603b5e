/*
 * Builds and reads the flat buffer that carries a call's arguments and results, together with a
 * list of the binder objects inside it. Typed writes reserve room through writeSpace and reads are
 * bounds-checked in readSpace, both moving one shared position. Nothing in the buffer tells one
 * type from another, so values must be read in the order and with the types they were written. The
 * object list stays sorted by offset, which the lookups depend on. A received buffer may be
 * borrowed from the transport; makeWritable copies it before the first change.
 */
#include <binder/Parcel.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include <binder/IPCThreadState.h>
#include <utils/Unicode.h>

#include "ParcelAccess.h"

namespace android {

namespace {

// A parcel never grows past what one transaction may carry plus headroom; anything larger is
// refused on write and impossible on read.
constexpr size_t kMaxParcelSize = 16u << 20;

// Written in front of the descriptor of every call, as the device's token carries a policy.
constexpr int32_t kStrictModeHeader = 0;

// Rounds up to a multiple of 4: 0 stays 0, 5 becomes 8 and 8 stays 8. The three largest size_t
// values would wrap to 0, so callers check against kMaxParcelSize first.
constexpr size_t pad4(size_t len) { return (len + 3) & ~static_cast<size_t>(3); }

}  // namespace

// One binder in the buffer: where its FlatBinder starts, and the reference that keeps it alive as
// long as the parcel lists it. In a received parcel the binder may be null, when its owner could
// not be reached.
struct Parcel::Object {
    size_t offset;
    sp<IBinder> binder;
};

Parcel::Parcel() = default;

Parcel::~Parcel() { freeData(); }

const uint8_t* Parcel::data() const { return mData; }
size_t Parcel::dataSize() const { return mDataSize; }
// The comparison keeps the unsigned subtraction from wrapping if the position is ever past the
// end.
size_t Parcel::dataAvail() const { return mDataSize > mDataPos ? mDataSize - mDataPos : 0; }
size_t Parcel::dataPosition() const { return mDataPos; }
// A borrowed buffer has no room to spare, since a write has to copy it first.
size_t Parcel::dataCapacity() const { return mOwnsData ? mDataCapacity : mDataSize; }
bool Parcel::hasFileDescriptors() const { return false; }
size_t Parcel::objectsCount() const { return mObjects.size(); }

// Leaves the parcel empty and ready for writing. Borrowed memory is not freed but simply let go,
// and ownership goes back to true so that the next allocation is freed normally.
void Parcel::freeData() {
    if (mOwnsData && mData != nullptr) free(mData);
    mData = nullptr;
    mDataSize = 0;
    mDataCapacity = 0;
    mDataPos = 0;
    mOwnsData = true;
    mObjects.clear();
}

// Replaces a borrowed buffer with an owned copy, so writes do not reach the lender's memory.
// Offsets stay the same, so the position and the object list remain valid.
status_t Parcel::makeWritable() {
    if (mOwnsData) return OK;
    // At least 64 bytes, because malloc of 0 may return null and would then look like a lack of
    // memory.
    const size_t capacity = std::max<size_t>(mDataSize, 64);
    auto* copy = static_cast<uint8_t*>(malloc(capacity));
    if (copy == nullptr) return NO_MEMORY;
    if (mDataSize > 0) memcpy(copy, mData, mDataSize);
    mData = copy;
    mDataCapacity = capacity;
    mOwnsData = true;
    return OK;
}

// Only ever grows; a size below the present capacity changes nothing. The borrowed case is settled
// first, because realloc may be given only memory that came from malloc.
status_t Parcel::setDataCapacity(size_t size) {
    status_t status = makeWritable();
    if (status != OK) return status;
    if (size <= mDataCapacity) return OK;
    if (size > kMaxParcelSize) return BAD_VALUE;
    // Kept in a separate variable: when realloc fails the old block is still valid and must stay
    // in mData.
    auto* grown = static_cast<uint8_t*>(realloc(mData, size));
    if (grown == nullptr) return NO_MEMORY;
    mData = grown;
    mDataCapacity = size;
    return OK;
}

// Makes room for len bytes from the position, not from the end, so overwriting data in the middle
// may need no growth.
status_t Parcel::growData(size_t len) {
    // Subtracting from the limit avoids a sum that could overflow.
    if (len > kMaxParcelSize || mDataPos > kMaxParcelSize - len) return BAD_VALUE;
    const size_t needed = mDataPos + len;
    // Enough room in a borrowed buffer is not enough: the call must go on to setDataCapacity,
    // which makes the copy.
    if (needed <= mDataCapacity && mOwnsData) return OK;
    // Growing by half keeps many small writes from reallocating each time: to hold 100 bytes, 64
    // becomes 96 and then 144. Capping the result cannot cut it below what is needed, which was
    // checked against the same limit.
    size_t capacity = std::max<size_t>(mDataCapacity, 64);
    while (capacity < needed) capacity = capacity * 3 / 2;
    return setDataCapacity(std::min(capacity, kMaxParcelSize));
}

status_t Parcel::setDataSize(size_t size) {
    if (size > kMaxParcelSize) return BAD_VALUE;
    status_t status = setDataCapacity(size);
    if (status != OK) return status;
    // Memory from malloc or realloc holds old contents, so the newly exposed bytes are cleared.
    if (size > mDataSize) memset(mData + mDataSize, 0, size - mDataSize);
    mDataSize = size;
    if (mDataPos > size) mDataPos = size;
    // Drops objects that no longer fit whole. Looking at the last entry is enough because the list
    // is sorted by offset.
    while (!mObjects.empty() &&
           mObjects.back().offset + sizeof(internal::FlatBinder) > size) {
        mObjects.pop_back();
    }
    return OK;
}

// Positions past the end are pulled back to it, so a later write cannot leave a gap of unset
// bytes.
void Parcel::setDataPosition(size_t pos) const { mDataPos = std::min(pos, mDataSize); }

// Replaces the contents with plain bytes: earlier objects are forgotten and the position returns
// to 0. The buffer must not point into this parcel's own data, which is freed before the copy.
status_t Parcel::setData(const uint8_t* buffer, size_t len) {
    if (len > kMaxParcelSize || (buffer == nullptr && len > 0)) return BAD_VALUE;
    freeData();
    status_t status = setDataCapacity(len);
    if (status != OK) return status;
    if (len > 0) memcpy(mData, buffer, len);
    mDataSize = len;
    return OK;
}

// Appends at the end, wherever the position was, and leaves the position after the new bytes. Each
// object's offset moves with its bytes: one at 24 in a range starting at 16, appended at 40, ends
// up at 48.
status_t Parcel::appendFrom(const Parcel* parcel, size_t start, size_t len) {
    if (parcel == nullptr || parcel == this) return BAD_VALUE;
    // Written as a subtraction so that a huge len cannot wrap round and pass; the sums further
    // down rely on it.
    if (start > parcel->mDataSize || len > parcel->mDataSize - start) return BAD_VALUE;
    for (const Object& object : parcel->mObjects) {
        const size_t end = object.offset + sizeof(internal::FlatBinder);
        const bool inside = object.offset >= start && end <= start + len;
        const bool outside = end <= start || object.offset >= start + len;
        // Half an object cannot be carried: it would be bytes no receiver could resolve.
        if (!inside && !outside) return BAD_VALUE;
    }
    const size_t base = mDataSize;
    mDataPos = base;
    void* dest = writeSpace(len);
    if (dest == nullptr) return BAD_VALUE;
    if (len > 0) memcpy(dest, parcel->mData + start, len);
    // Objects keep 4-byte alignment only when the appended range starts on it.
    const bool aligned = ((base - start) & 3) == 0;
    for (const Object& object : parcel->mObjects) {
        if (object.offset < start || object.offset + sizeof(internal::FlatBinder) > start + len) {
            continue;
        }
        if (!aligned) return BAD_VALUE;
        // Adding at the back keeps the list sorted, because base was the end of the data and
        // earlier objects lie before it.
        mObjects.push_back(Object{base + object.offset - start, object.binder});
    }
    mDataPos = base + len;
    if (mDataPos > mDataSize) mDataSize = mDataPos;
    return OK;
}

// Reserves room at the position and steps over it, extending the size when the write passes the
// old end. The pointer is good only until the next write, which may move the buffer.
void* Parcel::writeSpace(size_t paddedLen) {
    if (growData(paddedLen) != OK) return nullptr;
    // Writing over a recorded binder object turns it into plain bytes.
    if (!mObjects.empty() && mDataPos < mObjects.back().offset + sizeof(internal::FlatBinder)) {
        const size_t begin = mDataPos;
        const size_t end = mDataPos + paddedLen;
        // Two ranges overlap when each starts before the other ends. A write of 4 bytes at 8 drops
        // an object that starts at 8 but keeps one that starts at 12.
        mObjects.erase(std::remove_if(mObjects.begin(), mObjects.end(),
                                      [&](const Object& o) {
                                          return o.offset < end &&
                                                 o.offset + sizeof(internal::FlatBinder) > begin;
                                      }),
                       mObjects.end());
    }
    uint8_t* dest = mData + mDataPos;
    mDataPos += paddedLen;
    if (mDataPos > mDataSize) mDataSize = mDataPos;
    return dest;
}

// Returns the bytes in place and steps over them, or returns null and leaves the position alone.
// The length is compared with what remains, so a huge value cannot wrap.
const void* Parcel::readSpace(size_t paddedLen) const {
    if (mDataPos > mDataSize || paddedLen > mDataSize - mDataPos) return nullptr;
    const uint8_t* src = mData + mDataPos;
    mDataPos += paddedLen;
    return src;
}

status_t Parcel::write(const void* data, size_t len) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    void* dest = writeInplace(len);
    if (dest == nullptr) return BAD_VALUE;
    // memcpy must not be given a null pointer even for no bytes, so empty input skips it.
    if (len > 0) memcpy(dest, data, len);
    return OK;
}

// Reserves len bytes for the caller to fill, plus padding. Only the padding is cleared here: for a
// len of 6 that is bytes 6 and 7, which would otherwise carry old memory contents to the receiver.
void* Parcel::writeInplace(size_t len) {
    if (len > kMaxParcelSize) return nullptr;
    const size_t padded = pad4(len);
    auto* dest = static_cast<uint8_t*>(writeSpace(padded));
    if (dest == nullptr) return nullptr;
    if (padded > len) memset(dest + len, 0, padded - len);
    return dest;
}

// Leaves the position wherever the bytes end, possibly off a 4-byte slot. The padded reads do not
// mirror it: writing 5 bytes moves the position by 5, while reading 5 moves it by 8.
status_t Parcel::writeUnpadded(const void* data, size_t len) {
    if (len > kMaxParcelSize) return BAD_VALUE;
    void* dest = writeSpace(len);
    if (dest == nullptr) return BAD_VALUE;
    if (len > 0) memcpy(dest, data, len);
    return OK;
}

namespace {
// Copies the value in the machine's own byte order into one slot, or two for 8-byte types. The
// assertion is why bool, char16_t and int8_t are widened to int32_t by their writers.
template <typename T>
status_t writeValue(Parcel* parcel, T value) {
    static_assert(sizeof(T) % 4 == 0, "slots are 4-byte aligned");
    // A copy of a known size, which the compiler does in place of a call.
    void* dest = parcel->writeInplace(sizeof(T));
    if (dest == nullptr) return BAD_VALUE;
    memcpy(dest, &value, sizeof(T));
    return OK;
}
}  // namespace

status_t Parcel::writeInt32(int32_t val) { return writeValue(this, val); }
status_t Parcel::writeUint32(uint32_t val) { return writeValue(this, val); }
status_t Parcel::writeInt64(int64_t val) { return writeValue(this, val); }
status_t Parcel::writeUint64(uint64_t val) { return writeValue(this, val); }
status_t Parcel::writeFloat(float val) { return writeValue(this, val); }
status_t Parcel::writeDouble(double val) { return writeValue(this, val); }
// Stored as 64 bits whatever the pointer width, so 32-bit and 64-bit processes use the same
// layout.
status_t Parcel::writeIntPtr(intptr_t val) { return writeInt64(static_cast<int64_t>(val)); }
status_t Parcel::writeBool(bool val) { return writeInt32(val ? 1 : 0); }
status_t Parcel::writeChar(char16_t val) { return writeInt32(static_cast<int32_t>(val)); }
// The cast keeps the sign: -1 fills the slot as 0xFFFFFFFF, and readByte narrows it back to -1.
status_t Parcel::writeByte(int8_t val) { return writeInt32(static_cast<int32_t>(val)); }

// Stores no length, so the terminator is what marks the end for readCString. With padding, "abc"
// takes 4 bytes and "abcd" takes 8.
status_t Parcel::writeCString(const char* str) {
    if (str == nullptr) return BAD_VALUE;
    return write(str, strlen(str) + 1);
}

// The stored length leaves out the terminator, though the terminator is written and readString8
// checks for it. "abcd" takes 4 bytes of length and 5 of text padded to 8, so 12 in all.
status_t Parcel::writeString8(const String8& str) {
    if (str.size() > INT32_MAX) return BAD_VALUE;
    status_t status = writeInt32(static_cast<int32_t>(str.size()));
    if (status != OK) return status;
    return write(str.string(), str.size() + 1);
}

// A null pointer becomes length -1, which readers tell apart from the 0 of an empty string. The
// length counts UTF-16 units without the terminator: two units take 4 bytes plus 6 padded to 8.
status_t Parcel::writeString16(const char16_t* str, size_t len) {
    if (str == nullptr) return writeInt32(-1);
    // Bounds len before it is narrowed to int32_t and multiplied below.
    if (len > kMaxParcelSize / sizeof(char16_t)) return BAD_VALUE;
    status_t status = writeInt32(static_cast<int32_t>(len));
    if (status != OK) return status;
    auto* dest = static_cast<uint8_t*>(writeInplace((len + 1) * sizeof(char16_t)));
    if (dest == nullptr) return BAD_VALUE;
    memcpy(dest, str, len * sizeof(char16_t));
    // The terminator is set here and not copied, so the source does not have to be terminated.
    memset(dest + len * sizeof(char16_t), 0, sizeof(char16_t));
    return OK;
}

status_t Parcel::writeString16(const String16& str) { return writeString16(str.string(), str.size()); }

status_t Parcel::writeString16(const std::unique_ptr<String16>& str) {
    if (!str) return writeInt32(-1);
    return writeString16(*str);
}

status_t Parcel::writeUtf8AsUtf16(const std::string& str) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(str.data());
    const ssize_t utf16Len = utf8_to_utf16_length(bytes, str.size());
    if (utf16Len < 0 || static_cast<size_t>(utf16Len) > kMaxParcelSize / sizeof(char16_t)) {
        return BAD_VALUE;
    }
    // The extra unit holds the terminator that the conversion adds. It also gives an empty string
    // a non-null data(), which writeString16 would otherwise record as a null string.
    std::vector<char16_t> utf16(static_cast<size_t>(utf16Len) + 1);
    if (utf16Len > 0) utf8_to_utf16(bytes, str.size(), utf16.data(), utf16.size());
    return writeString16(utf16.data(), static_cast<size_t>(utf16Len));
}

status_t Parcel::writeUtf8AsUtf16(const std::unique_ptr<std::string>& str) {
    if (!str) return writeInt32(-1);
    return writeUtf8AsUtf16(*str);
}

// Writes the bytes that name the object and lists their offset with a reference to it. The reader
// needs the list entry as well, since bytes alone are not accepted as an object. A null binder is
// all zeros and gets no entry.
status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    internal::FlatBinder flat{};
    if (val != nullptr) internal::flattenBinder(val, &flat);
    // Taken before write moves the position on, as this is the key that readStrongBinder searches
    // for.
    const size_t offset = mDataPos;
    status_t status = write(&flat, sizeof(flat));
    // A proxy that never reached its object travels as null: there is nothing to name.
    if (status != OK || val == nullptr || flat.type == 0) return status;
    // The position may have been moved back, so the entry is inserted where its offset belongs. An
    // older object at the same place is already gone, removed by writeSpace.
    auto it = std::lower_bound(mObjects.begin(), mObjects.end(), offset,
                               [](const Object& o, size_t off) { return o.offset < off; });
    mObjects.insert(it, Object{offset, val});
    return OK;
}

// -1 stands for an absent list and 0 for an empty one. The count is stored signed, hence the
// INT32_MAX limit.
status_t Parcel::writeNullMarkerOrCount(bool isNull, size_t count) {
    if (isNull) return writeInt32(-1);
    if (count > INT32_MAX) return BAD_VALUE;
    return writeInt32(static_cast<int32_t>(count));
}

// Elements fill whole slots, so one block copy gives the same layout as writing the values one by
// one, and readInt32Vector can read it.
status_t Parcel::writeInt32Array(size_t len, const int32_t* val) {
    status_t status = writeNullMarkerOrCount(val == nullptr, len);
    if (status != OK || val == nullptr) return status;
    if (len > kMaxParcelSize / sizeof(int32_t)) return BAD_VALUE;
    return write(val, len * sizeof(int32_t));
}

// Packs the bytes and pads only the end: 5 elements take 4 bytes of count and 8 of data. This is
// the layout that readByteVector expects, not one slot per byte.
status_t Parcel::writeByteArray(size_t len, const uint8_t* val) {
    status_t status = writeNullMarkerOrCount(val == nullptr, len);
    if (status != OK || val == nullptr) return status;
    return write(val, len);
}

namespace {

// Writes the count and then each element through writer, stopping at the first failure; what went
// in before that stays in the parcel. Small types take a full slot each, so three bools use 4 + 12
// = 16 bytes.
template <typename T, typename Writer>
status_t writeTypedVector(Parcel* parcel, const std::vector<T>& val, Writer writer) {
    if (val.size() > INT32_MAX) return BAD_VALUE;
    status_t status = parcel->writeInt32(static_cast<int32_t>(val.size()));
    for (size_t i = 0; i < val.size() && status == OK; ++i) status = writer(parcel, val[i]);
    return status;
}

// An absent list is just the -1 marker, which the nullable readers turn back into a null pointer.
template <typename T, typename Writer>
status_t writeNullableTypedVector(Parcel* parcel, const std::unique_ptr<std::vector<T>>& val,
                                  Writer writer) {
    if (!val) return parcel->writeInt32(-1);
    return writeTypedVector(parcel, *val, writer);
}

template <typename T>
status_t writeBytes(Parcel* parcel, const std::vector<T>& val) {
    static_assert(sizeof(T) == 1, "byte vectors only");
    return parcel->writeByteArray(val.size(), reinterpret_cast<const uint8_t*>(val.data()));
}

}  // namespace

status_t Parcel::writeByteVector(const std::vector<int8_t>& val) {
    // The data() of an empty vector may be null, which writeByteArray would record as an absent
    // list, so the 0 is written here.
    if (val.empty()) return writeInt32(0);
    return writeBytes(this, val);
}
status_t Parcel::writeByteVector(const std::unique_ptr<std::vector<int8_t>>& val) {
    if (!val) return writeInt32(-1);
    return writeByteVector(*val);
}
status_t Parcel::writeByteVector(const std::vector<uint8_t>& val) {
    if (val.empty()) return writeInt32(0);
    return writeBytes(this, val);
}
status_t Parcel::writeByteVector(const std::unique_ptr<std::vector<uint8_t>>& val) {
    if (!val) return writeInt32(-1);
    return writeByteVector(*val);
}

// Defines the plain and the nullable writer for one element type. Elements are passed by value,
// which suits the scalars used below; strings and binders have their own versions that take
// references.
#define KIRO_PARCEL_VECTOR_WRITERS(Name, Type, Writer)                                     \
    status_t Parcel::write##Name##Vector(const std::vector<Type>& val) {                   \
        return writeTypedVector(this, val, [](Parcel* p, Type v) { return p->Writer(v); }); \
    }                                                                                      \
    status_t Parcel::write##Name##Vector(const std::unique_ptr<std::vector<Type>>& val) {  \
        return writeNullableTypedVector(this, val,                                         \
                                        [](Parcel* p, Type v) { return p->Writer(v); });   \
    }

KIRO_PARCEL_VECTOR_WRITERS(Int32, int32_t, writeInt32)
KIRO_PARCEL_VECTOR_WRITERS(Int64, int64_t, writeInt64)
KIRO_PARCEL_VECTOR_WRITERS(Float, float, writeFloat)
KIRO_PARCEL_VECTOR_WRITERS(Double, double, writeDouble)
KIRO_PARCEL_VECTOR_WRITERS(Bool, bool, writeBool)
KIRO_PARCEL_VECTOR_WRITERS(Char, char16_t, writeChar)
#undef KIRO_PARCEL_VECTOR_WRITERS

status_t Parcel::writeString16Vector(const std::vector<String16>& val) {
    return writeTypedVector(this, val,
                            [](Parcel* p, const String16& s) { return p->writeString16(s); });
}

status_t Parcel::writeString16Vector(
        const std::unique_ptr<std::vector<std::unique_ptr<String16>>>& val) {
    // Elements may be null as well as the list: a null string is written as its own -1, and still
    // counts as an element.
    return writeNullableTypedVector(
            this, val, [](Parcel* p, const std::unique_ptr<String16>& s) { return p->writeString16(s); });
}

status_t Parcel::writeUtf8VectorAsUtf16Vector(const std::vector<std::string>& val) {
    // Each string is converted on the way, so the result has the layout of a String16 vector. One
    // string that fails to convert fails the call.
    return writeTypedVector(this, val,
                            [](Parcel* p, const std::string& s) { return p->writeUtf8AsUtf16(s); });
}

status_t Parcel::writeUtf8VectorAsUtf16Vector(
        const std::unique_ptr<std::vector<std::unique_ptr<std::string>>>& val) {
    return writeNullableTypedVector(this, val, [](Parcel* p, const std::unique_ptr<std::string>& s) {
        return p->writeUtf8AsUtf16(s);
    });
}

status_t Parcel::writeStrongBinderVector(const std::vector<sp<IBinder>>& val) {
    // A null binder still takes a full zeroed FlatBinder, so the elements stay in step with the
    // count.
    return writeTypedVector(this, val,
                            [](Parcel* p, const sp<IBinder>& b) { return p->writeStrongBinder(b); });
}

status_t Parcel::writeStrongBinderVector(const std::unique_ptr<std::vector<sp<IBinder>>>& val) {
    return writeNullableTypedVector(
            this, val, [](Parcel* p, const sp<IBinder>& b) { return p->writeStrongBinder(b); });
}

status_t Parcel::writeParcelable(const Parcelable& parcelable) {
    // Says that a value follows; readParcelable takes 0 here as null.
    status_t status = writeInt32(1);
    if (status != OK) return status;
    return parcelable.writeToParcel(this);
}

// The code that readExceptionCode returns for a call that threw nothing, so it must come before
// the results.
status_t Parcel::writeNoException() { return writeInt32(0); }

status_t Parcel::writeInterfaceToken(const String16& interface) {
    // Laid out as writeInt32 then writeString16 would, in one piece: every call begins so.
    const size_t len = interface.size();
    if (len > kMaxParcelSize / sizeof(char16_t)) return BAD_VALUE;
    const size_t chars = (len + 1) * sizeof(char16_t);
    // For the 26 characters of "android.os.IServiceManager" this is 8 bytes of head and 54 of
    // text, 62 in all, padded to 64.
    auto* dest = static_cast<uint8_t*>(writeInplace(2 * sizeof(int32_t) + chars));
    if (dest == nullptr) return BAD_VALUE;
    const int32_t head[2] = {kStrictModeHeader, static_cast<int32_t>(len)};
    memcpy(dest, head, sizeof(head));
    memcpy(dest + sizeof(head), interface.string(), len * sizeof(char16_t));
    memset(dest + sizeof(head) + len * sizeof(char16_t), 0, sizeof(char16_t));
    return OK;
}

// Reads back what writeInterfaceToken wrote and, on a match, leaves the position at the first
// argument. It must therefore run before any argument is read.
bool Parcel::enforceInterface(const String16& interface, IPCThreadState* threadState) const {
    int32_t policy = 0;
    if (readInt32(&policy) != OK) return false;
    if (threadState != nullptr) threadState->setStrictModePolicy(policy);
    size_t len = 0;
    const char16_t* str = readString16Inplace(&len);
    // Comparing the lengths first keeps memcmp from running past the shorter string.
    return str != nullptr && len == interface.size() &&
           memcmp(str, interface.string(), len * sizeof(char16_t)) == 0;
}

bool Parcel::checkInterface(IBinder* binder) const {
    if (binder == nullptr) return false;
    return enforceInterface(binder->getInterfaceDescriptor());
}

// ---- reads ----

status_t Parcel::read(void* outData, size_t len) const {
    if (len > kMaxParcelSize) return BAD_VALUE;
    const void* src = readInplace(len);
    // Neither outData nor the position has changed at this point, so the caller may try another
    // read.
    if (src == nullptr) return NOT_ENOUGH_DATA;
    if (len > 0) memcpy(outData, src, len);
    return OK;
}

// Gives a pointer into the buffer without copying, good until the parcel is written to or freed.
// It steps over the padding as well: a read of 6 bytes moves the position by 8.
const void* Parcel::readInplace(size_t len) const {
    if (len > kMaxParcelSize) return nullptr;
    const size_t padded = pad4(len);
    // The padding must be there too, or the next read would start past the end.
    return readSpace(padded);
}

namespace {
// Copies with memcpy because the position need not be aligned for T, for example after
// writeUnpadded. On failure the output and the position keep their values.
template <typename T>
status_t readValue(const Parcel* parcel, T* out) {
    const void* src = parcel->readInplace(sizeof(T));
    if (src == nullptr) return NOT_ENOUGH_DATA;
    memcpy(out, src, sizeof(T));
    return OK;
}
// Serves the readers that return the value directly. Reading past the end gives 0, which cannot be
// told from a stored 0; callers that need to know use the forms returning a status.
template <typename T>
T readOrZero(const Parcel* parcel) {
    T value{};
    readValue(parcel, &value);
    return value;
}
}  // namespace

status_t Parcel::readInt32(int32_t* pArg) const { return readValue(this, pArg); }
int32_t Parcel::readInt32() const { return readOrZero<int32_t>(this); }
status_t Parcel::readUint32(uint32_t* pArg) const { return readValue(this, pArg); }
uint32_t Parcel::readUint32() const { return readOrZero<uint32_t>(this); }
status_t Parcel::readInt64(int64_t* pArg) const { return readValue(this, pArg); }
int64_t Parcel::readInt64() const { return readOrZero<int64_t>(this); }
status_t Parcel::readUint64(uint64_t* pArg) const { return readValue(this, pArg); }
uint64_t Parcel::readUint64() const { return readOrZero<uint64_t>(this); }
status_t Parcel::readFloat(float* pArg) const { return readValue(this, pArg); }
float Parcel::readFloat() const { return readOrZero<float>(this); }
status_t Parcel::readDouble(double* pArg) const { return readValue(this, pArg); }
double Parcel::readDouble() const { return readOrZero<double>(this); }

// Reads the 64 bits that writeIntPtr stored, then narrows them to the pointer width of this
// process.
status_t Parcel::readIntPtr(intptr_t* pArg) const {
    int64_t value = 0;
    status_t status = readInt64(&value);
    if (status == OK) *pArg = static_cast<intptr_t>(value);
    return status;
}
intptr_t Parcel::readIntPtr() const { return static_cast<intptr_t>(readInt64()); }

// Any non-zero slot is true, not just the 1 that writeBool stores. The output is set only on
// success.
status_t Parcel::readBool(bool* pArg) const {
    int32_t value = 0;
    status_t status = readInt32(&value);
    if (status == OK) *pArg = value != 0;
    return status;
}
bool Parcel::readBool() const { return readInt32() != 0; }

// Takes a whole slot and keeps its low 16 bits, so 0x10041 would come out as 0x41.
status_t Parcel::readChar(char16_t* pArg) const {
    int32_t value = 0;
    status_t status = readInt32(&value);
    if (status == OK) *pArg = static_cast<char16_t>(value);
    return status;
}
char16_t Parcel::readChar() const { return static_cast<char16_t>(readInt32()); }

status_t Parcel::readByte(int8_t* pArg) const {
    int32_t value = 0;
    status_t status = readInt32(&value);
    if (status == OK) *pArg = static_cast<int8_t>(value);
    return status;
}
int8_t Parcel::readByte() const { return static_cast<int8_t>(readInt32()); }

const char* Parcel::readCString() const {
    if (mDataPos >= mDataSize) return nullptr;
    const auto* start = reinterpret_cast<const char*>(mData + mDataPos);
    // The search stops at the end of the data, so a string without a terminator gives null and
    // does not run on past the buffer.
    const void* end = memchr(start, 0, mDataSize - mDataPos);
    if (end == nullptr) return nullptr;
    const size_t len = static_cast<const char*>(end) - start;
    // Steps over the terminator and the padding too, and still returns null if the padding is
    // missing.
    return static_cast<const char*>(readInplace(len + 1));
}

// Tells a null string, missing data and a missing terminator apart by status. In each case the
// position is back at the length, as if nothing had been read.
status_t Parcel::readString8(String8* pArg) const {
    const size_t start = mDataPos;
    int32_t len = 0;
    status_t status = readInt32(&len);
    if (status != OK) return status;
    // The terminator needs a byte as well, so len must be smaller than what remains: with 8 bytes
    // left, 7 is the longest text.
    if (len < 0 || static_cast<size_t>(len) >= dataAvail()) {
        mDataPos = start;
        return len < 0 ? UNEXPECTED_NULL : NOT_ENOUGH_DATA;
    }
    const auto* str = static_cast<const char*>(readInplace(static_cast<size_t>(len) + 1));
    if (str == nullptr || str[len] != '\0') {
        mDataPos = start;
        return str == nullptr ? NOT_ENOUGH_DATA : BAD_VALUE;
    }
    pArg->setTo(str, static_cast<size_t>(len));
    return OK;
}

String8 Parcel::readString8() const {
    String8 result;
    readString8(&result);
    return result;
}

// Returns the characters in place, valid until the parcel is changed or freed. Null stands for a
// null string, cut-off data and a missing terminator alike, so callers that must report a null
// string look at the length themselves first. After a failure the position is unchanged.
const char16_t* Parcel::readString16Inplace(size_t* outLen) const {
    const size_t start = mDataPos;
    // Characters are handed out in place, so they must sit on a 2-byte boundary; strings are
    // only ever written on 4-byte slots.
    if ((start & 1) != 0) return nullptr;
    int32_t len = 0;
    if (readInt32(&len) != OK || len < 0) {
        mDataPos = start;
        return nullptr;
    }
    // Compare against what remains before multiplying, so a huge length cannot wrap.
    if (static_cast<size_t>(len) >= dataAvail() / sizeof(char16_t)) {
        mDataPos = start;
        return nullptr;
    }
    // With 8 bytes left, the check above lets through at most 3 characters, which fill all 8
    // together with the terminator.
    const auto* str = static_cast<const char16_t*>(readInplace((static_cast<size_t>(len) + 1) * sizeof(char16_t)));
    if (str == nullptr || str[len] != u'\0') {
        mDataPos = start;
        return nullptr;
    }
    *outLen = static_cast<size_t>(len);
    return str;
}

status_t Parcel::readString16(std::unique_ptr<String16>* pArg) const {
    const size_t start = mDataPos;
    int32_t len = 0;
    status_t status = readInt32(&len);
    if (status != OK) return status;
    // The marker is the whole of a null string, so it stays consumed and the next value follows.
    if (len < 0) {
        pArg->reset();
        return OK;
    }
    // Goes back to the length so that the plain reader can do the full read with its checks.
    mDataPos = start;
    auto result = std::make_unique<String16>();
    status = readString16(result.get());
    if (status != OK) return status;
    *pArg = std::move(result);
    return OK;
}

status_t Parcel::readString16(String16* pArg) const {
    const size_t start = mDataPos;
    int32_t len = 0;
    status_t status = readInt32(&len);
    if (status != OK) return status;
    // The length was only looked at, to tell a null string from a damaged one. Going back lets
    // readString16Inplace read it again, and leaves the position in front of the string on
    // failure.
    mDataPos = start;
    if (len < 0) return UNEXPECTED_NULL;
    size_t outLen = 0;
    const char16_t* str = readString16Inplace(&outLen);
    if (str == nullptr) return NOT_ENOUGH_DATA;
    pArg->setTo(str, outLen);
    return OK;
}

String16 Parcel::readString16() const {
    String16 result;
    readString16(&result);
    return result;
}

status_t Parcel::readUtf8FromUtf16(std::string* str) const {
    const size_t start = mDataPos;
    int32_t len = 0;
    status_t status = readInt32(&len);
    if (status != OK) return status;
    mDataPos = start;
    if (len < 0) return UNEXPECTED_NULL;
    size_t utf16Len = 0;
    const char16_t* utf16 = readString16Inplace(&utf16Len);
    if (utf16 == nullptr) return NOT_ENOUGH_DATA;
    // Settled here so that an empty string does not reach the conversion calls.
    if (utf16Len == 0) {
        str->clear();
        return OK;
    }
    const ssize_t utf8Len = utf16_to_utf8_length(utf16, utf16Len);
    if (utf8Len < 0) {
        mDataPos = start;
        return BAD_VALUE;
    }
    // One byte more than the text, for the terminator that the conversion writes; the resize takes
    // it off again.
    std::string result(static_cast<size_t>(utf8Len) + 1, '\0');
    utf16_to_utf8(utf16, utf16Len, &result[0], result.size());
    result.resize(static_cast<size_t>(utf8Len));
    *str = std::move(result);
    return OK;
}

status_t Parcel::readUtf8FromUtf16(std::unique_ptr<std::string>* str) const {
    const size_t start = mDataPos;
    int32_t len = 0;
    status_t status = readInt32(&len);
    if (status != OK) return status;
    if (len < 0) {
        str->reset();
        return OK;
    }
    mDataPos = start;
    auto result = std::make_unique<std::string>();
    status = readUtf8FromUtf16(result.get());
    if (status != OK) return status;
    *str = std::move(result);
    return OK;
}

// Decides by the object list, not by the bytes. An offset in the list gives its binder, or
// DEAD_OBJECT if that is null; an offset outside it gives a null binder with OK for zeros, and
// BAD_TYPE for anything else. Each failure leaves the position in front of the object.
status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    const size_t start = mDataPos;
    const auto* flat = static_cast<const internal::FlatBinder*>(readInplace(sizeof(internal::FlatBinder)));
    if (flat == nullptr) return NOT_ENOUGH_DATA;
    // A binary search, which finds the entry only as long as mObjects is sorted by offset.
    auto it = std::lower_bound(mObjects.begin(), mObjects.end(), start,
                               [](const Object& o, size_t off) { return o.offset < off; });
    if (it != mObjects.end() && it->offset == start) {
        // A listed object whose owner could not be reached resolves to nothing.
        if (it->binder == nullptr) {
            mDataPos = start;
            return DEAD_OBJECT;
        }
        *val = it->binder;
        return OK;
    }
    // Bytes that merely look like an object were never carried as one: only all-zero (null)
    // is accepted outside the object list.
    const internal::FlatBinder zero{};
    if (memcmp(flat, &zero, sizeof(zero)) != 0) {
        mDataPos = start;
        return BAD_TYPE;
    }
    val->clear();
    return OK;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> binder;
    // The status is dropped, so a null result may be a null binder, a dead owner or unreadable
    // data.
    readStrongBinder(&binder);
    return binder;
}

// minElementSize is the fewest bytes one element can take and must not be 0, as it divides. With
// 40 bytes left and a minimum of 4, a count of 10 passes and 11 is refused, before anyone reserves
// memory for it.
status_t Parcel::readVectorCount(int32_t* count, size_t minElementSize) const {
    const size_t start = mDataPos;
    int32_t value = 0;
    status_t status = readInt32(&value);
    if (status != OK) return status;
    // Any negative count is the null marker, -2 as much as -1; each caller turns it into
    // UNEXPECTED_NULL or an absent list. A count is believed only as far as the bytes behind it
    // could hold that many elements.
    if (value > 0 && static_cast<size_t>(value) > dataAvail() / minElementSize) {
        mDataPos = start;
        return NOT_ENOUGH_DATA;
    }
    *count = value;
    return OK;
}

namespace {

// count must not be negative, since the cast for reserve would make -1 enormous; the reader macro
// turns null lists away before this runs. After a failed element the position is not restored here
// but in that macro.
template <typename T, typename Reader>
status_t readTypedVector(const Parcel* parcel, std::vector<T>* val, size_t minSize, int32_t count,
                         Reader reader) {
    std::vector<T> result;
    result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        T element{};
        status_t status = reader(parcel, &element);
        if (status != OK) return status;
        result.push_back(std::move(element));
    }
    (void)minSize;
    *val = std::move(result);
    return OK;
}

// Uses count both as a length in bytes and as a number of elements, so T must be one byte wide.
template <typename T>
status_t readBytes(const Parcel* parcel, std::vector<T>* val, int32_t count) {
    const void* src = parcel->readInplace(static_cast<size_t>(count));
    if (src == nullptr) return NOT_ENOUGH_DATA;
    const auto* bytes = static_cast<const T*>(src);
    val->assign(bytes, bytes + count);
    return OK;
}

}  // namespace

// Defines the reader for a list that may not be null. ReadElements is an expression pasted into
// the body that fills result from count, so those two local names are shared with the macros that
// supply it. On failure the position returns to the count and the caller's vector keeps its
// contents.
#define KIRO_PARCEL_VECTOR_READER(Name, Type, MinSize, ReadElements)                       \
    status_t Parcel::read##Name##Vector(std::vector<Type>* val) const {                   \
        const size_t start = mDataPos;                                                     \
        int32_t count = 0;                                                                 \
        status_t status = readVectorCount(&count, MinSize);                                \
        if (status != OK) return status;                                                   \
        if (count < 0) {                                                                   \
            mDataPos = start;                                                              \
            return UNEXPECTED_NULL;                                                        \
        }                                                                                  \
        std::vector<Type> result;                                                          \
        status = ReadElements;                                                             \
        if (status != OK) {                                                                \
            mDataPos = start;                                                              \
            return status;                                                                 \
        }                                                                                  \
        *val = std::move(result);                                                          \
        return OK;                                                                         \
    }

// Defines the reader for a list that may be null: the marker is consumed and the pointer reset.
// Otherwise it goes back to the count and calls the plain reader for the same element type, which
// must therefore exist.
#define KIRO_PARCEL_NULLABLE_VECTOR_READER(Name, Type, MinSize)                            \
    status_t Parcel::read##Name##Vector(std::unique_ptr<std::vector<Type>>* val) const {  \
        const size_t start = mDataPos;                                                     \
        int32_t count = 0;                                                                 \
        status_t status = readVectorCount(&count, MinSize);                                \
        if (status != OK) return status;                                                   \
        if (count < 0) {                                                                   \
            val->reset();                                                                  \
            return OK;                                                                     \
        }                                                                                  \
        mDataPos = start;                                                                  \
        auto result = std::make_unique<std::vector<Type>>();                               \
        status = read##Name##Vector(result.get());                                         \
        if (status != OK) return status;                                                   \
        *val = std::move(result);                                                          \
        return OK;                                                                         \
    }

#define KIRO_PARCEL_VECTOR_READERS(Name, Type, MinSize, ReadElements)                      \
    KIRO_PARCEL_VECTOR_READER(Name, Type, MinSize, ReadElements)                           \
    KIRO_PARCEL_NULLABLE_VECTOR_READER(Name, Type, MinSize)

// Byte vectors are copied in one piece: element-wise conversion would cost a loop per byte.
#define KIRO_PARCEL_BYTES_READER(Type)                                                     \
    KIRO_PARCEL_VECTOR_READER(Byte, Type, 1, readBytes(this, &result, count))              \
    KIRO_PARCEL_NULLABLE_VECTOR_READER(Byte, Type, 1)

// Works only inside the plain reader, whose result and count it uses. The lambda passes a pointer,
// which picks the overload that returns a status.
#define KIRO_ELEMENTS(Type, Reader)                                                          \
    readTypedVector<Type>(this, &result, 4, count,                                           \
                          [](const Parcel* p, Type* out) { return p->Reader(out); })

// The size is the least an element can take: 4 for char16_t because each has its own slot, and 4
// for a string although even an empty one takes 8. String16 gets the plain reader only, because
// its nullable list holds nullable strings and is read separately below.
KIRO_PARCEL_BYTES_READER(int8_t)
KIRO_PARCEL_VECTOR_READERS(Int32, int32_t, 4, KIRO_ELEMENTS(int32_t, readInt32))
KIRO_PARCEL_VECTOR_READERS(Int64, int64_t, 8, KIRO_ELEMENTS(int64_t, readInt64))
KIRO_PARCEL_VECTOR_READERS(Float, float, 4, KIRO_ELEMENTS(float, readFloat))
KIRO_PARCEL_VECTOR_READERS(Double, double, 8, KIRO_ELEMENTS(double, readDouble))
KIRO_PARCEL_VECTOR_READERS(Char, char16_t, 4, KIRO_ELEMENTS(char16_t, readChar))
KIRO_PARCEL_VECTOR_READER(String16, String16, 4, KIRO_ELEMENTS(String16, readString16))
KIRO_PARCEL_VECTOR_READERS(StrongBinder, sp<IBinder>, sizeof(internal::FlatBinder),
                           KIRO_ELEMENTS(sp<IBinder>, readStrongBinder))
#undef KIRO_ELEMENTS

KIRO_PARCEL_BYTES_READER(uint8_t)
#undef KIRO_PARCEL_BYTES_READER
#undef KIRO_PARCEL_VECTOR_READERS
#undef KIRO_PARCEL_NULLABLE_VECTOR_READER
#undef KIRO_PARCEL_VECTOR_READER

status_t Parcel::readBoolVector(std::vector<bool>* val) const {
    std::vector<int32_t> values;
    // Bools are stored one to an int32_t slot, so the list is read as integers and then converted.
    // readInt32Vector restores the position on failure, so nothing is left to undo here.
    status_t status = readInt32Vector(&values);
    if (status != OK) return status;
    val->assign(values.size(), false);
    for (size_t i = 0; i < values.size(); ++i) (*val)[i] = values[i] != 0;
    return OK;
}

status_t Parcel::readBoolVector(std::unique_ptr<std::vector<bool>>* val) const {
    std::unique_ptr<std::vector<int32_t>> values;
    // This call picks the nullable overload, so an absent list arrives as a null pointer with OK
    // and is passed on as one.
    status_t status = readInt32Vector(&values);
    if (status != OK) return status;
    if (!values) {
        val->reset();
        return OK;
    }
    auto result = std::make_unique<std::vector<bool>>(values->size(), false);
    for (size_t i = 0; i < values->size(); ++i) (*result)[i] = (*values)[i] != 0;
    *val = std::move(result);
    return OK;
}

status_t Parcel::readString16Vector(std::unique_ptr<std::vector<std::unique_ptr<String16>>>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    // Four bytes is the least an element needs: a null string is only its -1 marker.
    status_t status = readVectorCount(&count, 4);
    if (status != OK) return status;
    if (count < 0) {
        val->reset();
        return OK;
    }
    auto result = std::make_unique<std::vector<std::unique_ptr<String16>>>();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<String16> element;
        status = readString16(&element);
        if (status != OK) {
            // Goes back to the count of the whole list, not just to the failed string, so the
            // caller sees all or nothing.
            mDataPos = start;
            return status;
        }
        result->push_back(std::move(element));
    }
    *val = std::move(result);
    return OK;
}

status_t Parcel::readUtf8VectorFromUtf16Vector(std::vector<std::string>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    status_t status = readVectorCount(&count, 4);
    if (status != OK) return status;
    if (count < 0) {
        mDataPos = start;
        return UNEXPECTED_NULL;
    }
    std::vector<std::string> result;
    for (int32_t i = 0; i < count; ++i) {
        std::string element;
        // A null string inside the list fails the whole read with UNEXPECTED_NULL; the overload
        // below accepts one.
        status = readUtf8FromUtf16(&element);
        if (status != OK) {
            mDataPos = start;
            return status;
        }
        result.push_back(std::move(element));
    }
    *val = std::move(result);
    return OK;
}

status_t Parcel::readUtf8VectorFromUtf16Vector(
        std::unique_ptr<std::vector<std::unique_ptr<std::string>>>* val) const {
    const size_t start = mDataPos;
    int32_t count = 0;
    status_t status = readVectorCount(&count, 4);
    if (status != OK) return status;
    if (count < 0) {
        val->reset();
        return OK;
    }
    auto result = std::make_unique<std::vector<std::unique_ptr<std::string>>>();
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<std::string> element;
        // Passing a unique_ptr picks the nullable string reader, so a null element arrives as an
        // empty pointer and still fills its place in the list.
        status = readUtf8FromUtf16(&element);
        if (status != OK) {
            mDataPos = start;
            return status;
        }
        result->push_back(std::move(element));
    }
    *val = std::move(result);
    return OK;
}

// Any marker but 0 means that a value follows. On failure the position goes back to the marker,
// but the parcelable may already be partly filled.
status_t Parcel::readParcelable(Parcelable* parcelable) const {
    const size_t start = mDataPos;
    int32_t marker = 0;
    status_t status = readInt32(&marker);
    if (status != OK) return status;
    if (marker == 0) {
        mDataPos = start;
        return UNEXPECTED_NULL;
    }
    status = parcelable->readFromParcel(this);
    if (status != OK) mDataPos = start;
    return status;
}

int32_t Parcel::readExceptionCode() const {
    int32_t code = 0;
    if (readInt32(&code) != OK) return 0;
    // A reply header is skipped, as the device's fat replies are: the call threw nothing.
    if (code == -128) {
        int32_t headerSize = 0;
        // The header's size includes its own 4 bytes, so the skip is measured from in front of it:
        // a size of 4 ends right after the size field, and 12 skips 8 bytes more.
        const size_t headerStart = mDataPos;
        if (readInt32(&headerSize) == OK && headerSize >= 0 &&
            static_cast<size_t>(headerSize) <= mDataSize - headerStart) {
            setDataPosition(headerStart + static_cast<size_t>(headerSize));
        }
        return 0;
    }
    return code;
}

// ---- transport access ----

namespace internal {

// Lists where the objects sit, in ascending order, replacing what was in out. Offsets in a written
// parcel stay under the 16 MiB limit, so they fit in 32 bits.
void ParcelAccess::objectOffsets(const Parcel& parcel, std::vector<uint32_t>* out) {
    out->clear();
    for (const Parcel::Object& object : parcel.mObjects) {
        out->push_back(static_cast<uint32_t>(object.offset));
    }
}

// Copies the references, so the objects stay alive apart from the parcel. Unlike objectOffsets it
// adds to out without clearing it.
void ParcelAccess::collectBinders(const Parcel& parcel, std::vector<sp<IBinder>>* out) {
    for (const Parcel::Object& object : parcel.mObjects) out->push_back(object.binder);
}

// Fills a parcel from received data. With borrow the bytes are used in place, so they must outlive
// the parcel or its first write. Objects must come sorted by offset, since they are added as given
// and readStrongBinder searches them by halves.
status_t ParcelAccess::setReceived(Parcel* parcel, const uint8_t* data, size_t size, bool borrow,
                                   Objects objects) {
    parcel->freeData();
    // Most replies carry nothing: the parcel stays as freshly made.
    if (size == 0 && objects.empty()) return OK;
    if (borrow) {
        // Dropping const is possible because the parcel's writers go through makeWritable before
        // they change a borrowed buffer.
        parcel->mData = const_cast<uint8_t*>(data);
        parcel->mDataSize = size;
        parcel->mDataCapacity = size;
        parcel->mOwnsData = false;
    } else {
        // setData clears the object list, so the objects can be added only after it.
        status_t status = parcel->setData(data, size);
        if (status != OK) return status;
    }
    if (objects.empty()) return OK;
    parcel->mObjects.reserve(objects.size());
    for (auto& object : objects) {
        parcel->mObjects.push_back(Parcel::Object{object.first, std::move(object.second)});
    }
    return OK;
}

}  // namespace internal

}  // namespace android
