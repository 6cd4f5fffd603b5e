/*
 * Builds the table of Parcel values that tests write and read back. Each entry pairs a write with
 * a check that reads at the parcel's current position and compares the result with a value built
 * afresh, so an entry can be used on many parcels in turn. valueCase assembles the entries that
 * are one value with a write and a read call, KIRO_CASE shortens it further, and entries that also
 * look at positions, codes or object identity are filled in by hand. When all the cases go into
 * one parcel, the checks have to run in the order of the writes, because the parcel holds nothing
 * that names a case.
 */
#include "ParcelCases.h"

#include <math.h>
#include <stdint.h>

#include <binder/Parcelable.h>
#include <binder/Status.h>

#include "StatusMatchers.h"

namespace kiro {
namespace testing {

using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::String8;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

namespace {

// A record with a field of each common kind, as the interface records are built.
struct Record : public android::Parcelable {
    int32_t id = 0;
    String16 name;
    std::vector<uint8_t> bytes;
    bool flag = false;

    // valueCase starts from an empty T out{}, so a record must be constructible without arguments
    // before it is read.
    Record() = default;
    Record(int32_t i, const char* n, std::vector<uint8_t> b, bool f)
        : id(i), name(n), bytes(std::move(b)), flag(f) {}

    // The field order here is the format. The first write that fails ends the chain, and its
    // status is returned without later fields being attempted.
    status_t writeToParcel(Parcel* parcel) const override {
        status_t status = parcel->writeInt32(id);
        if (status == OK) status = parcel->writeString16(name);
        if (status == OK) status = parcel->writeByteVector(bytes);
        if (status == OK) status = parcel->writeBool(flag);
        return status;
    }
    // Must read in the order writeToParcel writes, since no tags mark the fields. A failure part
    // way leaves the fields before it already overwritten, so the record is usable only when this
    // returns OK.
    status_t readFromParcel(const Parcel* parcel) override {
        status_t status = parcel->readInt32(&id);
        if (status == OK) status = parcel->readString16(&name);
        if (status == OK) status = parcel->readByteVector(&bytes);
        if (status == OK) status = parcel->readBool(&flag);
        return status;
    }
    // A field added to the record must be compared here too, or its loss on the way through a
    // parcel would go unnoticed.
    bool operator==(const Record& o) const {
        return id == o.id && name == o.name && bytes == o.bytes && flag == o.flag;
    }
};

// The general case needs operator== on T. The overloads below take over where == gives the wrong
// answer: for NaN, and for owning pointers, which == compares by address.
template <typename T>
bool sameValue(const T& a, const T& b) {
    return a == b;
}
// Compares bit patterns, because a NaN is unequal to itself under ==. This also tells 0.0 from
// -0.0.
bool sameValue(const float& a, const float& b) { return memcmp(&a, &b, sizeof(a)) == 0; }
bool sameValue(const double& a, const double& b) { return memcmp(&a, &b, sizeof(a)) == 0; }
template <typename T>
bool sameValue(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
    // Two nulls are the same value, and a null never equals a pointer to an empty value, so a null
    // string read back as "" is a difference.
    if (!a || !b) return !a && !b;
    // The pointee's type picks the overload. For a vector of Record pointers, the overload
    // declared further down is found through Record's namespace; without it the general one would
    // compare element addresses and report a difference.
    return sameValue(*a, *b);
}
template <typename T>
bool sameValue(const std::vector<std::unique_ptr<T>>& a, const std::vector<std::unique_ptr<T>>& b) {
    // Equal sizes are needed before the loop, which indexes b by a's size.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameValue(a[i], b[i])) return false;
    }
    return true;
}

// T has to be named by the caller, because it cannot be deduced from a lambda passed as
// std::function<T()>; W and R are deduced. Write and read are handed in separately so that
// overloaded or nullable Parcel methods can be chosen at the call.
template <typename T, typename W, typename R>
ParcelCase valueCase(std::string name, std::function<T()> make, W write, R read) {
    ParcelCase c;
    c.name = std::move(name);
    // Captures the maker and not a value. std::function needs a copyable lambda, and one that held
    // a unique_ptr would not be copyable.
    c.write = [make, write](Parcel* p) { return write(p, make()); };
    c.check = [make, read](const Parcel& p) -> AssertionResult {
        // Value-initialised, so a scalar starts at zero and a pointer at null instead of holding
        // leftover stack contents.
        T out{};
        status_t status = read(p, &out);
        if (status != OK) return AssertionFailure() << "read gave " << statusName(status);
        if (!sameValue(out, make())) return AssertionFailure() << "the value read back differs";
        return AssertionSuccess();
    };
    return c;
}

// Appends to a local vector that must be called cases. The preprocessor splits arguments at commas
// even inside braces, so a braced list with several elements needs parentheses round it. The typed
// lambda parameters choose between Parcel overloads, such as writeByteVector for signed and
// unsigned bytes.
#define KIRO_CASE(Name, Type, Value, WriteCall, ReadCall)                                   \
    cases.push_back(valueCase<Type>(                                                        \
            Name, [] { return Type(Value); },                                               \
            [](Parcel* p, const Type& v) { return p->WriteCall(v); },                       \
            [](const Parcel& p, Type* out) { return p.ReadCall(out); }))

template <typename T>
std::unique_ptr<T> own(T value) {
    return std::make_unique<T>(std::move(value));
}

// Built anew on each call, as the owning pointers cannot be copied. The null sits between two
// records, so a reader that takes the wrong number of bytes for it goes astray on the record that
// follows.
std::unique_ptr<std::vector<std::unique_ptr<Record>>> recordsWithNull() {
    auto list = std::make_unique<std::vector<std::unique_ptr<Record>>>();
    list->push_back(std::make_unique<Record>(1, "one", std::vector<uint8_t>{1}, true));
    list->push_back(nullptr);
    list->push_back(std::make_unique<Record>(3, "", std::vector<uint8_t>{}, false));
    return list;
}

}  // namespace

// The binder case captures localObject as an sp, so the returned table keeps the object alive for
// as long as the table exists.
std::vector<ParcelCase> parcelCases(const sp<IBinder>& localObject) {
    std::vector<ParcelCase> cases;
    KIRO_CASE("int32 min", int32_t, INT32_MIN, writeInt32, readInt32);
    KIRO_CASE("int32 -1", int32_t, -1, writeInt32, readInt32);
    KIRO_CASE("uint32 max", uint32_t, UINT32_MAX, writeUint32, readUint32);
    KIRO_CASE("int64 min", int64_t, INT64_MIN, writeInt64, readInt64);
    KIRO_CASE("uint64 max", uint64_t, UINT64_MAX, writeUint64, readUint64);
    KIRO_CASE("float", float, -1.5e-7f, writeFloat, readFloat);
    // Passes only because sameValue compares doubles by their bits.
    KIRO_CASE("double nan", double, NAN, writeDouble, readDouble);
    KIRO_CASE("bool true", bool, true, writeBool, readBool);
    KIRO_CASE("byte -128", int8_t, -128, writeByte, readByte);
    // U+20AC is one UTF-16 unit that needs both bytes: keeping only the low one would give 0xac.
    KIRO_CASE("char", char16_t, u'\u20ac', writeChar, readChar);
    KIRO_CASE("String16 empty", String16, "", writeString16, readString16);
    // The last character lies outside the 16-bit range and takes a surrogate pair, so these 9
    // characters are 15 UTF-8 bytes in the source and 10 UTF-16 units in the string.
    KIRO_CASE("String16 non-ASCII", String16, u8"h\u00e9llo \u2713 \U0001F600", writeString16,
              readString16);
    KIRO_CASE("String8", String8, "eight bit", writeString8, readString8);
    // The string is 10 bytes of UTF-8 but 7 UTF-16 units, so a mix-up of the two lengths shows.
    KIRO_CASE("utf8 as utf16", std::string, u8"caf\u00e9 \U0001F600", writeUtf8AsUtf16,
              readUtf8FromUtf16);
    cases.push_back(valueCase<std::unique_ptr<String16>>(
            "String16 null", [] { return std::unique_ptr<String16>(); },
            [](Parcel* p, const std::unique_ptr<String16>& v) { return p->writeString16(v); },
            [](const Parcel& p, std::unique_ptr<String16>* out) { return p.readString16(out); }));
    cases.push_back(valueCase<std::unique_ptr<std::string>>(
            "utf8 null", [] { return std::unique_ptr<std::string>(); },
            [](Parcel* p, const std::unique_ptr<std::string>& v) { return p->writeUtf8AsUtf16(v); },
            [](const Parcel& p, std::unique_ptr<std::string>* out) {
                return p.readUtf8FromUtf16(out);
            }));
    KIRO_CASE("byte vector of 3 (padded)", std::vector<uint8_t>, (std::vector<uint8_t>{1, 2, 255}),
              writeByteVector, readByteVector);
    // The value argument is left blank on purpose: Type() then makes an empty vector.
    KIRO_CASE("byte vector empty", std::vector<uint8_t>, , writeByteVector, readByteVector);
    KIRO_CASE("signed byte vector", std::vector<int8_t>, (std::vector<int8_t>{-1, 0, 1, 2, 3}),
              writeByteVector, readByteVector);
    // Must come back as null and not as the empty vector of the case above; sameValue tells the
    // two apart.
    cases.push_back(valueCase<std::unique_ptr<std::vector<uint8_t>>>(
            "byte vector null", [] { return std::unique_ptr<std::vector<uint8_t>>(); },
            [](Parcel* p, const std::unique_ptr<std::vector<uint8_t>>& v) {
                return p->writeByteVector(v);
            },
            [](const Parcel& p, std::unique_ptr<std::vector<uint8_t>>* out) {
                return p.readByteVector(out);
            }));
    KIRO_CASE("int32 vector", std::vector<int32_t>, (std::vector<int32_t>{INT32_MIN, 0, INT32_MAX}),
              writeInt32Vector, readInt32Vector);
    KIRO_CASE("int64 vector", std::vector<int64_t>, (std::vector<int64_t>{INT64_MIN, 7}),
              writeInt64Vector, readInt64Vector);
    // std::vector<bool> packs its elements into bits, so there is no array of bool that could be
    // copied as a block.
    KIRO_CASE("bool vector", std::vector<bool>, (std::vector<bool>{true, false, true}),
              writeBoolVector, readBoolVector);
    KIRO_CASE("String16 vector", std::vector<String16>,
              (std::vector<String16>{String16("a"), String16(""), String16("xyz")}),
              writeString16Vector, readString16Vector);
    KIRO_CASE("utf8 vector", std::vector<std::string>, (std::vector<std::string>{"x", ""}),
              writeUtf8VectorAsUtf16Vector, readUtf8VectorFromUtf16Vector);
    cases.push_back(valueCase<Record>(
            "parcelable", [] { return Record(42, "rec", {9, 8, 7}, true); },
            [](Parcel* p, const Record& v) { return p->writeParcelable(v); },
            [](const Parcel& p, Record* out) { return p.readParcelable(out); }));
    cases.push_back(valueCase<std::unique_ptr<Record>>(
            "nullable parcelable present", [] { return own(Record(-5, "n", {}, false)); },
            [](Parcel* p, const std::unique_ptr<Record>& v) { return p->writeNullableParcelable(v); },
            [](const Parcel& p, std::unique_ptr<Record>* out) { return p.readParcelable(out); }));
    cases.push_back(valueCase<std::unique_ptr<Record>>(
            "nullable parcelable null", [] { return std::unique_ptr<Record>(); },
            [](Parcel* p, const std::unique_ptr<Record>& v) { return p->writeNullableParcelable(v); },
            [](const Parcel& p, std::unique_ptr<Record>* out) { return p.readParcelable(out); }));
    cases.push_back(valueCase<std::vector<Record>>(
            "parcelable list",
            [] {
                return std::vector<Record>{Record(1, "a", {1}, true), Record(2, "bb", {}, false)};
            },
            [](Parcel* p, const std::vector<Record>& v) { return p->writeParcelableVector(v); },
            [](const Parcel& p, std::vector<Record>* out) { return p.readParcelableVector(out); }));
    cases.push_back(valueCase<std::unique_ptr<std::vector<std::unique_ptr<Record>>>>(
            "nullable parcelable list with a null element", [] { return recordsWithNull(); },
            [](Parcel* p, const std::unique_ptr<std::vector<std::unique_ptr<Record>>>& v) {
                return p->writeParcelableVector(v);
            },
            [](const Parcel& p, std::unique_ptr<std::vector<std::unique_ptr<Record>>>* out) {
                return p.readParcelableVector(out);
            }));

    // Raw slots as the IPC layer writes them: 2 and 4 bytes, each padded to 4.
    ParcelCase raw;
    raw.name = "raw 2 and 4 bytes, in place";
    raw.write = [](Parcel* p) {
        const uint16_t two = 0xbeef;
        const uint32_t four = 0x01020304;
        const uint8_t five[5] = {1, 2, 3, 4, 5};
        status_t status = p->write(&two, sizeof(two));
        if (status == OK) status = p->write(&four, sizeof(four));
        if (status == OK) status = p->write(five, sizeof(five));
        return status;
    };
    raw.check = [](const Parcel& p) -> AssertionResult {
        // Positions are taken relative to start, since other cases may come before this one in the
        // parcel. The slots end at start + 4 for 2 bytes, start + 8 for 4 bytes and start + 16 for
        // 5 bytes, which are padded to 8.
        const size_t start = p.dataPosition();
        uint16_t two = 0;
        uint32_t four = 0;
        if (p.read(&two, sizeof(two)) != OK || two != 0xbeef) return AssertionFailure() << "2 bytes";
        if (p.dataPosition() != start + 4) return AssertionFailure() << "2 bytes not padded to 4";
        if (p.read(&four, sizeof(four)) != OK || four != 0x01020304) {
            return AssertionFailure() << "4 bytes";
        }
        // Points into the parcel's own buffer, so nothing is freed here and the pointer is good
        // only while the parcel's data stays in place.
        const auto* five = static_cast<const uint8_t*>(p.readInplace(5));
        if (five == nullptr || five[0] != 1 || five[4] != 5) return AssertionFailure() << "in place";
        if (p.dataPosition() != start + 16) return AssertionFailure() << "5 bytes not padded to 8";
        return AssertionSuccess();
    };
    cases.push_back(raw);

    ParcelCase token;
    token.name = "interface token";
    token.write = [](Parcel* p) { return p->writeInterfaceToken(String16("kiro.test.IToken")); };
    token.check = [](const Parcel& p) -> AssertionResult {
        if (!p.enforceInterface(String16("kiro.test.IToken"))) return AssertionFailure() << "token";
        return AssertionSuccess();
    };
    cases.push_back(token);

    ParcelCase header;
    header.name = "no-exception header";
    header.write = [](Parcel* p) { return p->writeNoException(); };
    header.check = [](const Parcel& p) -> AssertionResult {
        const size_t start = p.dataPosition();
        // The header is a single int32 of 0. The position is checked as well, to catch a reader
        // that gets the right code but consumes more than those 4 bytes.
        if (p.readExceptionCode() != 0 || p.dataPosition() != start + 4) {
            return AssertionFailure() << "header";
        }
        return AssertionSuccess();
    };
    cases.push_back(header);

    const std::vector<std::pair<std::string, android::binder::Status>> statuses = {
            {"status ok", android::binder::Status::ok()},
            {"status exception with message",
             android::binder::Status::fromExceptionCode(android::binder::Status::EX_ILLEGAL_STATE,
                                                        "bad state")},
            {"status service-specific",
             android::binder::Status::fromServiceSpecificError(-77, "svc")},
    };
    for (const auto& [name, status] : statuses) {
        ParcelCase c;
        c.name = name;
        // The init-capture is needed because C++17 lambdas cannot capture a structured binding by
        // name. It also copies the status, which the case needs after the local statuses vector is
        // gone.
        c.write = [status = status](Parcel* p) { return status.writeToParcel(p); };
        c.check = [status = status](const Parcel& p) -> AssertionResult {
            android::binder::Status read;
            status_t result = read.readFromParcel(p);
            if (result != OK) return AssertionFailure() << "read gave " << statusName(result);
            // All three parts are compared, since two statuses can share an exception code and
            // differ in the service's own code or the message.
            if (read.exceptionCode() != status.exceptionCode() ||
                read.serviceSpecificErrorCode() != status.serviceSpecificErrorCode() ||
                read.exceptionMessage() != status.exceptionMessage()) {
                return AssertionFailure() << read.toString8().string() << " instead of "
                                          << status.toString8().string();
            }
            return AssertionSuccess();
        };
        cases.push_back(c);
    }

    ParcelCase binder;
    binder.name = "strong binder (local object)";
    binder.write = [localObject](Parcel* p) { return p->writeStrongBinder(localObject); };
    binder.check = [localObject](const Parcel& p) -> AssertionResult {
        sp<IBinder> read;
        status_t status = p.readStrongBinder(&read);
        if (status != OK) return AssertionFailure() << "read gave " << statusName(status);
        // Compares addresses, so a proxy that merely forwards to localObject would fail.
        if (read != localObject) return AssertionFailure() << "a different object came back";
        return AssertionSuccess();
    };
    cases.push_back(binder);

    ParcelCase nullBinder;
    nullBinder.name = "null binder";
    nullBinder.write = [](Parcel* p) { return p->writeStrongBinder(nullptr); };
    nullBinder.check = [](const Parcel& p) -> AssertionResult {
        // Starts as a real object, so a read that returns OK without touching its out-parameter is
        // caught.
        sp<IBinder> read = new android::BBinder();
        status_t status = p.readStrongBinder(&read);
        if (status != OK) return AssertionFailure() << "read gave " << statusName(status);
        if (read != nullptr) return AssertionFailure() << "not null";
        return AssertionSuccess();
    };
    cases.push_back(nullBinder);
    return cases;
}

}  // namespace testing
}  // namespace kiro
