// Marshalling without a second process: the round trip of every type, reads of every
// truncated parcel, counts from a hostile writer, the status header and the frame decoder.
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include <binder/Binder.h>
#include <binder/IInterface.h>
#include <binder/Parcel.h>
#include <binder/Status.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FlatBinder.h"
#include "ParcelCases.h"
#include "StatusMatchers.h"
#include "Wire.h"

// The largest single allocation made while `gTrackAllocations` is set, so the hostile-count
// tests can show that a count from the data never turns into a large allocation.
static std::atomic<bool> gTrackAllocations{false};
// Holds a running maximum that nothing lowers by itself, so a test has to put it back to 0 before
// each measurement.
static std::atomic<size_t> gLargestAllocation{0};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Replaces the global operator new for the whole program, so the vectors and strings that the
// parcel readers allocate through the standard allocator pass through here. Memory taken with
// malloc directly is not counted.
void* operator new(size_t size) {
    if (gTrackAllocations.load(std::memory_order_relaxed)) {
        size_t seen = gLargestAllocation.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // the store succeeds or another thread has recorded something at least as large: with 100
        // stored and a size of 300, a concurrent 500 makes seen 500 and nothing is written.
        while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which the next line would take for exhausted memory, while
    // operator new has to return a usable pointer even for size 0.
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
// Both forms of delete have to be replaced along with new, because the memory comes from malloc
// and must go back through free. The compiler may call the sized form where it knows the object's
// size.
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
#pragma GCC diagnostic pop

namespace kiro {
namespace testing {
namespace {

using android::BBinder;
using android::IBinder;
using android::OK;
using android::Parcel;
using android::sp;
using android::status_t;
using android::String16;
using android::binder::Status;

// Puts every case into one parcel, one after another, so a read that takes too few or too many
// bytes is seen against the position recorded when that case was written.
TEST(BinderParcel, EveryTypeRoundTripsAndTheReadEndsWhereTheWriteEnded) {
    sp<IBinder> object = new BBinder();
    const std::vector<ParcelCase> cases = parcelCases(object);
    Parcel parcel;
    std::vector<size_t> ends;
    for (const ParcelCase& c : cases) {
        ASSERT_THAT(c.write(&parcel), IsOk()) << c.name;
        ends.push_back(parcel.dataPosition());
        // Checked after each write, as the next case starts at this position and would inherit any
        // misalignment.
        ASSERT_EQ(parcel.dataPosition() % 4, 0u) << c.name << " left the parcel unaligned";
    }
    // Writing and reading share one position, which now stands at the end, so it has to go back to
    // the start before the first check.
    parcel.setDataPosition(0);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(cases[i].check(parcel)) << cases[i].name;
        // Compared for each case and not just at the end, so the first failure names the case that
        // went wrong; the failures after it may only follow from the shifted position.
        EXPECT_EQ(parcel.dataPosition(), ends[i]) << cases[i].name;
    }
    EXPECT_EQ(parcel.dataAvail(), 0u);
}

// Cuts each case's bytes at every length short of the whole and expects its check to fail each
// time.
TEST(BinderParcel, EveryTruncatedValueFailsWithAStatusAndKeepsThePosition) {
    sp<IBinder> object = new BBinder();
    for (const ParcelCase& c : parcelCases(object)) {
        Parcel whole;
        ASSERT_THAT(c.write(&whole), IsOk()) << c.name;
        // The full size is left out, because there the value reads back correctly. For a plain
        // int32, which takes 4 bytes, the cuts are 0, 1, 2 and 3.
        for (size_t cut = 0; cut < whole.dataSize(); ++cut) {
            Parcel truncated;
            // Every cut gets a fresh copy, so one failed read cannot influence the next.
            // appendFrom is used instead of a raw write because it carries the binder objects over
            // along with the bytes; copied as plain bytes they would be refused whatever the cut.
            ASSERT_THAT(truncated.appendFrom(&whole, 0, whole.dataSize()), IsOk());
            ASSERT_THAT(truncated.setDataSize(cut), IsOk());
            truncated.setDataPosition(0);
            EXPECT_FALSE(c.check(truncated)) << c.name << " read a value from " << cut << " of "
                                             << whole.dataSize() << " bytes";
        }
    }
}

// The parcel holds one int32, so the first read uses up the data and every later one meets the
// end. Reads that return the value itself have no way to report an error and fall back to zero or
// null.
TEST(BinderParcel, ValueReadsGiveZeroAndStatusReadsGiveNotEnoughDataAtTheEnd) {
    Parcel parcel;
    parcel.writeInt32(7);
    parcel.setDataPosition(0);
    EXPECT_EQ(parcel.readInt32(), 7);
    EXPECT_EQ(parcel.readInt32(), 0);
    EXPECT_EQ(parcel.readInt64(), 0);
    EXPECT_EQ(parcel.readStrongBinder(), nullptr);
    EXPECT_EQ(parcel.readCString(), nullptr);
    EXPECT_EQ(parcel.readInplace(1), nullptr);
    // 99 is neither the value written nor a default, so any store into the out-parameter would
    // show.
    int32_t value = 99;
    EXPECT_THAT(parcel.readInt32(&value), IsStatus(android::NOT_ENOUGH_DATA));
    EXPECT_EQ(value, 99) << "an out-parameter changed on failure";
    uint8_t bytes[4];
    // Rounding this length up to a multiple of 4 wraps round: SIZE_MAX + 3 is 2, which rounds down
    // to 0. A length compared with the remaining data only after padding would therefore be
    // accepted.
    EXPECT_THAT(parcel.read(bytes, SIZE_MAX), IsError());
    // Still just past the single int32, so none of the failed reads above moved the position.
    EXPECT_EQ(parcel.dataPosition(), 4u);
}

// A writer that lies about a length: the reader must fail before it allocates for it.
TEST(BinderParcel, HostileCountsAreRefusedWithoutLargeAllocations) {
    struct Reader {
        const char* name;
        std::function<status_t(const Parcel&)> read;
    };
    // Each lambda makes its own destination, so no capacity is carried over from an earlier count
    // and an allocation has to happen while it is being watched.
    const std::vector<Reader> readers = {
            {"byte vector", [](const Parcel& p) { std::vector<uint8_t> v; return p.readByteVector(&v); }},
            {"int32 vector", [](const Parcel& p) { std::vector<int32_t> v; return p.readInt32Vector(&v); }},
            {"int64 vector", [](const Parcel& p) { std::vector<int64_t> v; return p.readInt64Vector(&v); }},
            {"bool vector", [](const Parcel& p) { std::vector<bool> v; return p.readBoolVector(&v); }},
            {"String16", [](const Parcel& p) { String16 v; return p.readString16(&v); }},
            {"String8", [](const Parcel& p) { android::String8 v; return p.readString8(&v); }},
            {"utf8", [](const Parcel& p) { std::string v; return p.readUtf8FromUtf16(&v); }},
            {"String16 vector", [](const Parcel& p) { std::vector<String16> v; return p.readString16Vector(&v); }},
            {"utf8 vector", [](const Parcel& p) { std::vector<std::string> v; return p.readUtf8VectorFromUtf16Vector(&v); }},
            {"binder vector", [](const Parcel& p) { std::vector<sp<IBinder>> v; return p.readStrongBinderVector(&v); }},
            {"status", [](const Parcel& p) { Status s; return s.readFromParcel(p); }},
    };
    // The counts fail in different ways. 0x40000000 elements of 4 bytes are 2^32 bytes, which is 0
    // in 32-bit arithmetic; 1 << 20 and 65536 overflow nothing but exceed the data; -2 and
    // INT32_MIN turn huge if converted to an unsigned size.
    for (int32_t count : {INT32_MAX, 0x40000000, 1 << 20, 65536, -2, INT32_MIN}) {
        for (const Reader& reader : readers) {
            Parcel parcel;
            // A status header first, so the status reader meets the count as its message length.
            if (std::string(reader.name) == "status") parcel.writeInt32(Status::EX_ILLEGAL_STATE);
            parcel.writeInt32(count);
            // Leaves 8 bytes behind the count, so the reader finds some data but far less than
            // even the smallest positive count, 65536, asks for.
            parcel.writeInt64(0);
            parcel.setDataPosition(0);
            // Reset before the flag goes up, so that only what this reader allocates is measured.
            gLargestAllocation = 0;
            gTrackAllocations = true;
            const status_t status = reader.read(parcel);
            // Lowered before the expectations, whose failure messages allocate memory of their
            // own.
            gTrackAllocations = false;
            EXPECT_THAT(status, IsError()) << reader.name << " accepted count " << count;
            // The limit leaves room for small fixed allocations but lies below what any positive
            // count here would need: even 65536 bools packed into bits take 8192 bytes.
            EXPECT_LT(gLargestAllocation.load(), 4096u)
                    << reader.name << " allocated for count " << count;
        }
    }
}

// Only counts are in this parcel, with no elements behind them, as resizeOutVector reads the size
// the caller wants and not the contents.
TEST(BinderParcel, AnOutVectorSizeIsCappedAtWhatOneReplyCouldFill) {
    Parcel parcel;
    parcel.writeInt32(INT32_MAX);
    parcel.writeInt32(-5);
    parcel.writeInt32(3);
    parcel.setDataPosition(0);
    std::vector<int32_t> out;
    EXPECT_THAT(parcel.resizeOutVector(&out), IsStatus(android::BAD_VALUE));
    EXPECT_EQ(parcel.dataPosition(), 0u);
    // The refused call left the position at its count, so the count has to be stepped over by hand
    // to reach the next one.
    parcel.readInt32();
    EXPECT_THAT(parcel.resizeOutVector(&out), IsStatus(android::UNEXPECTED_NULL));
    parcel.readInt32();
    EXPECT_THAT(parcel.resizeOutVector(&out), IsOk());
    // The count was the last word in the parcel, so a size of 3 is accepted with no data left. An
    // out vector is therefore not measured against the remaining bytes the way an incoming one is.
    EXPECT_EQ(out.size(), 3u);
}

// Bytes that look like a binder object but were never written as one are not an object.
TEST(BinderParcel, ForgedObjectBytesDoNotBecomeABinder) {
    sp<IBinder> object = new BBinder();
    Parcel real;
    real.writeStrongBinder(object);
    Parcel forged;
    // Copies exactly the bytes of the real parcel. What is missing is the entry in the parcel's
    // object list, which is kept apart from the data and which a plain write does not add.
    forged.write(real.data(), real.dataSize());
    forged.setDataPosition(0);
    sp<IBinder> read;
    EXPECT_THAT(forged.readStrongBinder(&read), IsStatus(android::BAD_TYPE));
    // A refused object leaves the position in front of it, like the other failed reads.
    EXPECT_EQ(forged.dataPosition(), 0u);

    // Writing plain bytes over an object turns it into plain bytes too.
    real.setDataPosition(0);
    // The two writes put 16 zero bytes over the object. The slot then reads as a null binder, and
    // the entry in the object list has gone with the old contents, as the count at the end shows.
    real.writeInt64(0);
    real.writeInt64(0);
    real.setDataPosition(0);
    EXPECT_THAT(real.readStrongBinder(&read), IsOk());
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(real.objectsCount(), 0u);
}

TEST(BinderParcel, NullWhereAValueIsRequiredIsUnexpectedNull) {
    Parcel parcel;
    // Writes four kinds of null in a row. The reads below follow the same order, and each one that
    // is refused leaves its 4-byte marker unread, to be skipped by hand.
    parcel.writeString16(std::unique_ptr<String16>());
    parcel.writeStrongBinder(nullptr);
    parcel.writeInt32(0);  // a null parcelable
    parcel.writeInt32(-1);  // a null list
    parcel.setDataPosition(0);
    String16 string;
    EXPECT_THAT(parcel.readString16(&string), IsStatus(android::UNEXPECTED_NULL));
    // Steps over the null string's length, at which the refused read left the position.
    parcel.readInt32();
    // A null binder is a value like any other, as on the device: the reader gets OK and null
    // (and the position moves on), so every site that reads one has to check it.
    sp<IBinder> binder = new BBinder();
    const size_t binderAt = parcel.dataPosition();
    EXPECT_THAT(parcel.readStrongBinder(&binder), IsOk());
    EXPECT_EQ(binder, nullptr);
    // A null binder takes up a whole slot, the same as a real one, so the values behind it do not
    // shift.
    EXPECT_EQ(parcel.dataPosition(), binderAt + sizeof(android::internal::FlatBinder));
    // Has no fields and its methods always return OK, so the status expected below can only come
    // from the null marker in front of the record.
    struct Empty : android::Parcelable {
        status_t writeToParcel(Parcel*) const override { return OK; }
        status_t readFromParcel(const Parcel*) override { return OK; }
    } empty;
    EXPECT_THAT(parcel.readParcelable(&empty), IsStatus(android::UNEXPECTED_NULL));
    // Skips the parcelable's marker, which the refused read left in place, to get to the list's
    // count.
    parcel.readInt32();
    std::vector<int32_t> list;
    EXPECT_THAT(parcel.readInt32Vector(&list), IsStatus(android::UNEXPECTED_NULL));
}

// Raw parcels as a peer may write them: every negative count is a null, which the plain readers
// refuse with UNEXPECTED_NULL (the stubs answer that with a null-pointer exception, not a bare
// transport error) and the nullable readers take as absent; a string that ends early is short.
TEST(BinderParcel, NegativeCountsAreNullAndShortStringsAreNotEnoughData) {
    // Its content is one word, so a present list element takes two: a marker and the value. In {3,
    // 1, 7} the 3 is the count and 1, 7 the only record that is there.
    struct Record : android::Parcelable {
        status_t writeToParcel(Parcel*) const override { return OK; }
        status_t readFromParcel(const Parcel* p) override { return p->readInt32(&value); }
        int32_t value = 0;
    };
    // Each reader gives its status and, on success, whether it read a null.
    using Reader = std::function<status_t(const Parcel&, bool* null)>;
    // Wraps a reader whose destination cannot be null, so it reports false whatever happens. Both
    // wrappers return the same std::function type, which lets one table hold plain and nullable
    // readers.
    auto plain = [](auto read) {
        return Reader([read](const Parcel& p, bool* null) {
            *null = false;
            return read(p);
        });
    };
    auto nullable = [](auto read) {
        return Reader([read](const Parcel& p, bool* null) { return read(p, null); });
    };
    const Reader bytes = plain([](const Parcel& p) { std::vector<uint8_t> v; return p.readByteVector(&v); });
    const Reader signedBytes = plain([](const Parcel& p) { std::vector<int8_t> v; return p.readByteVector(&v); });
    const Reader ints = plain([](const Parcel& p) { std::vector<int32_t> v; return p.readInt32Vector(&v); });
    const Reader string16 = plain([](const Parcel& p) { String16 v; return p.readString16(&v); });
    const Reader utf8 = plain([](const Parcel& p) { std::string v; return p.readUtf8FromUtf16(&v); });
    const Reader string8 = plain([](const Parcel& p) { android::String8 v; return p.readString8(&v); });
    const Reader strings = plain([](const Parcel& p) { std::vector<String16> v; return p.readString16Vector(&v); });
    const Reader records = plain([](const Parcel& p) { std::vector<Record> v; return p.readParcelableVector(&v); });
    // This reader and the nullable ones after it start from a value that is present, so a null
    // afterwards was put there by the read.
    const Reader nullableBytes = nullable([](const Parcel& p, bool* null) {
        std::unique_ptr<std::vector<uint8_t>> v = std::make_unique<std::vector<uint8_t>>();
        status_t status = p.readByteVector(&v);
        *null = v == nullptr;
        return status;
    });
    const Reader nullableInts = nullable([](const Parcel& p, bool* null) {
        std::unique_ptr<std::vector<int32_t>> v = std::make_unique<std::vector<int32_t>>();
        status_t status = p.readInt32Vector(&v);
        *null = v == nullptr;
        return status;
    });
    const Reader nullableString16 = nullable([](const Parcel& p, bool* null) {
        std::unique_ptr<String16> v = std::make_unique<String16>();
        status_t status = p.readString16(&v);
        *null = v == nullptr;
        return status;
    });
    const Reader nullableUtf8 = nullable([](const Parcel& p, bool* null) {
        std::unique_ptr<std::string> v = std::make_unique<std::string>();
        status_t status = p.readUtf8FromUtf16(&v);
        *null = v == nullptr;
        return status;
    });
    const Reader nullableRecords = nullable([](const Parcel& p, bool* null) {
        auto v = std::make_unique<std::vector<std::unique_ptr<Record>>>();
        status_t status = p.readParcelableVector(&v);
        *null = v == nullptr;
        return status;
    });

    constexpr status_t kNull = android::UNEXPECTED_NULL;
    constexpr status_t kShort = android::NOT_ENOUGH_DATA;
    struct Case {
        const char* name;
        // Refers to one of the named readers above instead of copying it, so those have to outlive
        // the table.
        const Reader& read;
        // Goes into the parcel as raw words, which lets a row hold a count that the typed writers
        // would not produce.
        std::vector<int32_t> words;
        status_t expected;
        bool null;  // what a successful read gave
    };
    // 0x00620061 is "ab" as UTF-16 in one little-endian word, 0x0061 then 0x0062, so a length of 5
    // or 3 in front of it promises more than there is. {9, 0} announces 9 bytes and has 4. A
    // length of 1 with nothing behind it lacks both the character and the terminator. In {1, -2,
    // 0} the vector is fine and its single element is the null, which a plain reader refuses with
    // the same status.
    const Case cases[] = {
            {"byte vector -1", bytes, {-1, 0}, kNull, false},
            {"byte vector -2", bytes, {-2, 0}, kNull, false},
            {"byte vector INT32_MIN", bytes, {INT32_MIN, 0}, kNull, false},
            {"int8 byte vector -2", signedBytes, {-2, 0}, kNull, false},
            {"byte vector longer than the data", bytes, {9, 0}, kShort, false},
            {"int32 vector -2", ints, {-2, 0}, kNull, false},
            {"int32 vector INT32_MIN", ints, {INT32_MIN}, kNull, false},
            {"String16 -1", string16, {-1, 0}, kNull, false},
            {"String16 -2", string16, {-2, 0}, kNull, false},
            {"String16 INT32_MIN", string16, {INT32_MIN}, kNull, false},
            {"String16 shorter than its length", string16, {5, 0x00620061}, kShort, false},
            {"String16 without its terminator", string16, {1}, kShort, false},
            {"utf8 -2", utf8, {-2, 0}, kNull, false},
            {"utf8 shorter than its length", utf8, {3, 0x00620061}, kShort, false},
            {"String8 -2", string8, {-2, 0}, kNull, false},
            {"String16 vector -2", strings, {-2, 0}, kNull, false},
            {"String16 vector with a -2 element", strings, {1, -2, 0}, kNull, false},
            {"record list -1", records, {-1, 0}, kNull, false},
            {"record list -2", records, {-2, 0}, kNull, false},
            {"record list INT32_MIN", records, {INT32_MIN, 0}, kNull, false},
            {"record list longer than the data", records, {3, 1, 7}, kShort, false},
            {"nullable byte vector -2", nullableBytes, {-2, 0}, OK, true},
            {"nullable int32 vector -2", nullableInts, {-2, 0}, OK, true},
            {"nullable String16 -2", nullableString16, {-2, 0}, OK, true},
            {"nullable String16 short", nullableString16, {5, 0}, kShort, false},
            {"nullable utf8 -2", nullableUtf8, {-2, 0}, OK, true},
            {"nullable record list -2", nullableRecords, {-2, 0}, OK, true},
            {"nullable record list INT32_MIN", nullableRecords, {INT32_MIN}, OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel parcel;
        // The size is a multiple of 4, so no padding is added and the parcel ends exactly where
        // the row does.
        ASSERT_THAT(parcel.write(c.words.data(), c.words.size() * sizeof(int32_t)), IsOk());
        parcel.setDataPosition(0);
        bool null = false;
        EXPECT_THAT(c.read(parcel, &null), IsStatus(c.expected));
        if (c.expected == OK) {
            EXPECT_EQ(c.null, null);
            // Expects 4 even for rows such as {-2, 0}, which hold 8 bytes: the word after a null's
            // count belongs to the next value.
            EXPECT_EQ(parcel.dataPosition(), sizeof(int32_t)) << "only the count is read";
        } else {
            // Holds also where the count could be read and only its contents were short, so a
            // failed read has to go back to where it began.
            EXPECT_EQ(parcel.dataPosition(), 0u) << "a failed read moved the position";
        }
    }
}

TEST(BinderStatus, ConstructorsAccessorsAndText) {
    EXPECT_TRUE(Status::ok().isOk());
    EXPECT_EQ(Status::ok().toString8(), android::String8("No error"));

    // A transport failure is kept in two parts: the exception code says that the transaction
    // failed, and transactionError says why.
    Status failed = Status::fromStatusT(android::DEAD_OBJECT);
    EXPECT_FALSE(failed.isOk());
    EXPECT_EQ(failed.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_THAT(failed.transactionError(), IsStatus(android::DEAD_OBJECT));
    // OK must not be wrapped as a failed transaction, or a function that passes its status on
    // through fromStatusT would turn each success into an error.
    EXPECT_TRUE(Status::fromStatusT(OK).isOk());

    Status thrown = Status::fromExceptionCode(Status::EX_NULL_POINTER, "null here");
    // Compared with the number and not the name, because the code itself travels in the parcel and
    // both sides have to agree on it.
    EXPECT_EQ(thrown.exceptionCode(), -4);
    // An exception raised by the service came over a working transport, so the transport's status
    // stays OK.
    EXPECT_THAT(thrown.transactionError(), IsOk());
    EXPECT_EQ(thrown.exceptionMessage(), android::String8("null here"));
    EXPECT_EQ(thrown.toString8(), android::String8("Status(-4, EX_NULL_POINTER): 'null here'"));

    Status specific = Status::fromServiceSpecificError(12, "twelve");
    EXPECT_EQ(specific.serviceSpecificErrorCode(), 12);
    // The service's own code goes in front of the message, inside the quotes, where a plain
    // exception shows the message alone.
    EXPECT_EQ(specific.toString8(),
              android::String8("Status(-8, EX_SERVICE_SPECIFIC): '12: twelve'"));

    // No transport status is given here, so one has to be filled in: the general
    // FAILED_TRANSACTION. Leaving it OK would make the two parts contradict each other.
    Status fromCode = Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED);
    EXPECT_THAT(fromCode.transactionError(), IsStatus(android::FAILED_TRANSACTION));

    Status set;
    set.setFromStatusT(android::UNKNOWN_TRANSACTION);
    EXPECT_THAT(set.transactionError(), IsStatus(android::UNKNOWN_TRANSACTION));
    // Setting an exception has to clear the UNKNOWN_TRANSACTION left by the call above, or the
    // status would report a service exception and a transport error at once.
    set.setException(Status::EX_SECURITY, android::String8("no"));
    EXPECT_EQ(set.exceptionCode(), Status::EX_SECURITY);
    EXPECT_THAT(set.transactionError(), IsOk());
}

TEST(BinderStatus, ATransactionFailureIsHandedToTheTransportNotWritten) {
    Parcel parcel;
    // The failure comes back as the return value and nothing is put in the parcel, so whoever
    // writes the reply must pass this status on instead of ignoring it.
    EXPECT_THAT(Status::fromStatusT(android::NO_MEMORY).writeToParcel(&parcel),
                IsStatus(android::NO_MEMORY));
    EXPECT_EQ(parcel.dataSize(), 0u);

    // And one that arrives on the wire is a broken reply, not a status.
    parcel.writeInt32(Status::EX_TRANSACTION_FAILED);
    parcel.setDataPosition(0);
    Status read;
    // Both results matter: the returned status tells the caller that the reply is unusable, and
    // the object itself also ends up failed, so it cannot be mistaken for ok.
    EXPECT_THAT(read.readFromParcel(parcel), IsError());
    EXPECT_EQ(read.exceptionCode(), Status::EX_TRANSACTION_FAILED);
}

// ---- interfaces in one process ----

class IEcho : public android::IInterface {
public:
    DECLARE_META_INTERFACE(Echo)
};
// IMPLEMENT_META_INTERFACE forms the names IEcho and BpEcho from its Echo argument, so the proxy
// needs this exact name and has to be defined before the macro is used.
class BpEcho : public android::BpInterface<IEcho> {
public:
    explicit BpEcho(const sp<IBinder>& remote) : BpInterface<IEcho>(remote) {}
};
IMPLEMENT_META_INTERFACE(Echo, "kiro.test.IEcho")
class BnEcho : public android::BnInterface<IEcho> {};

TEST(BinderInterface, AsInterfaceGivesTheLocalObjectAndCheckInterfaceTheDescriptor) {
    sp<BnEcho> local = new BnEcho();
    sp<IBinder> binder = IEcho::asBinder(local);
    // The interface and the binder are different base classes of one object and can have different
    // addresses, so each comparison first casts to the base that is being compared.
    EXPECT_EQ(binder.get(), static_cast<IBinder*>(local.get()));
    // The binder lives in this process, so the cast finds the object behind it and makes no proxy.
    EXPECT_EQ(android::interface_cast<IEcho>(binder).get(), static_cast<IEcho*>(local.get()));
    EXPECT_EQ(android::interface_cast<IEcho>(sp<IBinder>()), nullptr);
    EXPECT_EQ(binder->getInterfaceDescriptor(), String16("kiro.test.IEcho"));

    // checkInterface reads a token from the parcel's position, so each parcel is rewound after
    // writing and used for one check only.
    Parcel good;
    good.writeInterfaceToken(IEcho::descriptor);
    good.setDataPosition(0);
    EXPECT_TRUE(good.checkInterface(binder.get()));
    Parcel bad;
    bad.writeInterfaceToken(String16("kiro.test.IOther"));
    bad.setDataPosition(0);
    EXPECT_FALSE(bad.checkInterface(binder.get()));

    Parcel data;
    Parcel reply;
    // Answered by the base class, with no token in data. The reply is read straight away, without
    // a rewind, because transact leaves it at position 0.
    EXPECT_THAT(binder->transact(IBinder::INTERFACE_TRANSACTION, data, &reply), IsOk());
    EXPECT_EQ(reply.readString16(), String16("kiro.test.IEcho"));
    // BnEcho handles no calls of its own, so the first call code falls through to the base class,
    // which does not know it.
    EXPECT_THAT(binder->transact(IBinder::FIRST_CALL_TRANSACTION, data, &reply),
                IsStatus(android::UNKNOWN_TRANSACTION));
    EXPECT_THAT(binder->pingBinder(), IsOk());
    // A death notice is for an object in another process, so a local object refuses the link.
    EXPECT_THAT(binder->linkToDeath(nullptr), IsStatus(android::INVALID_OPERATION));
}

// ---- the frame decoder ----

using android::internal::FlatBinder;
using android::internal::Frame;
using android::internal::FrameHeader;
using android::internal::FrameType;
using android::internal::decodeFrame;

// Assembles the bytes of one frame in wire order: header, data, object offsets, chain path. The
// parts are public and are not checked against each other, so a case can make any of them
// disagree.
struct RawFrame {
    // Value-initialised, so the fields a case does not set, such as flags and pathLength, are
    // zero.
    FrameHeader header{};
    std::vector<uint8_t> data;
    std::vector<uint32_t> offsets;
    // Appended as they are; the header's pathLength is the case's to set.
    std::vector<uint32_t> path;

    // Starts as an empty transaction, which is valid, so a case states only what it changes.
    RawFrame() {
        header.magic = android::internal::kFrameMagic;
        header.type = static_cast<uint16_t>(FrameType::Transaction);
    }
    // With fixSizes, dataSize and objectCount are taken from the vectors and replace what the case
    // put in the header; a case that sets them itself passes false. pathLength is never filled in.
    std::vector<uint8_t> bytes(bool fixSizes = true) {
        if (fixSizes) {
            header.dataSize = static_cast<uint32_t>(data.size());
            header.objectCount = static_cast<uint32_t>(offsets.size());
        }
        std::vector<uint8_t> out(sizeof(header) + data.size() + offsets.size() * 4 +
                                 path.size() * 4);
        memcpy(out.data(), &header, sizeof(header));
        // An empty vector's data() may be null, and memcpy must not be given a null pointer even
        // for 0 bytes, so each part is copied only when it has something in it.
        if (!data.empty()) memcpy(out.data() + sizeof(header), data.data(), data.size());
        if (!offsets.empty()) {
            memcpy(out.data() + sizeof(header) + data.size(), offsets.data(), offsets.size() * 4);
        }
        if (!path.empty()) {
            // Counted back from the end, which is the same place as the end of the offsets, since
            // the path is the last part.
            memcpy(out.data() + out.size() - path.size() * 4, path.data(), path.size() * 4);
        }
        return out;
    }
    // Grows the data only as far as needed and appends the offset in call order, without looking
    // at the objects already there. Adding at 0 and 8 therefore overlaps, and adding at 16 and
    // then 0 gives the offset list 16, 0.
    void addObject(size_t at, uint32_t type = android::internal::kFlatBinderType, int32_t pid = 42) {
        if (data.size() < at + sizeof(FlatBinder)) data.resize(at + sizeof(FlatBinder));
        FlatBinder flat{type, pid, 7};
        memcpy(data.data() + at, &flat, sizeof(flat));
        offsets.push_back(static_cast<uint32_t>(at));
    }
};

TEST(BinderFrameDecoder, AcceptsWellFormedFramesAndRefusesEveryKindOfMalformedOne) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> make;
        bool valid;
    };
    const std::vector<Case> cases = {
            {"empty transaction", [] { return RawFrame().bytes(); }, true},
            {"transaction with two objects", [] {
                 RawFrame f;
                 f.addObject(0);
                 // 20 is a multiple of 4 but not of 8, so objects are held to 4-byte alignment
                 // only.
                 f.addObject(20);
                 return f.bytes();
             }, true},
            {"hello", [] {
                 RawFrame f;
                 f.header.type = static_cast<uint16_t>(FrameType::Hello);
                 f.header.flags = 1;
                 return f.bytes();
             }, true},
            {"shorter than a header", [] { auto b = RawFrame().bytes(); b.resize(20); return b; }, false},
            {"wrong magic", [] { RawFrame f; f.header.magic = 0x12345678; return f.bytes(); }, false},
            {"unknown type", [] { RawFrame f; f.header.type = 99; return f.bytes(); }, false},
            {"type zero", [] { RawFrame f; f.header.type = 0; return f.bytes(); }, false},
            {"hello of unknown kind", [] {
                 RawFrame f;
                 f.header.type = static_cast<uint16_t>(FrameType::Hello);
                 // The flags of a hello carry its kind: 1 is accepted in the case above, 4 is not.
                 f.header.flags = 4;
                 return f.bytes();
             }, false},
            {"data on a release", [] {
                 RawFrame f;
                 f.header.type = static_cast<uint16_t>(FrameType::Release);
                 f.data.resize(4);
                 return f.bytes();
             }, false},
            {"announces more data than it has", [] {
                 RawFrame f;
                 f.data.resize(8);
                 auto b = f.bytes();
                 // The header still announces 8 bytes of data while only 4 are left in the frame.
                 b.resize(b.size() - 4);
                 return b;
             }, false},
            {"trailing bytes", [] { auto b = RawFrame().bytes(); b.push_back(0); return b; }, false},
            {"data size above the limit", [] {
                 RawFrame f;
                 auto b = f.bytes();
                 // Patched into the finished bytes, because bytes() would replace a dataSize set
                 // in the header beforehand.
                 uint32_t huge = 0x7fffffff;
                 memcpy(b.data() + offsetof(FrameHeader, dataSize), &huge, 4);
                 return b;
             }, false},
            {"more objects than could fit", [] {
                 RawFrame f;
                 f.data.resize(16);
                 f.header.dataSize = 16;
                 f.header.objectCount = 1000;
                 // All 1000 offsets are really present, so the frame's length agrees with its
                 // header. It has to be refused because 16 bytes of data cannot hold that many
                 // objects.
                 f.offsets.assign(1000, 0);
                 return f.bytes(false);
             }, false},
            {"object past the end", [] {
                 RawFrame f;
                 f.data.resize(16);
                 // Starts inside the data but has only 8 bytes left, less than an object takes.
                 f.offsets.push_back(8);
                 return f.bytes();
             }, false},
            {"offset near UINT32_MAX", [] {
                 RawFrame f;
                 f.data.resize(16);
                 // A multiple of 4, so alignment does not rule it out. Adding 16 to it in 32 bits
                 // wraps to 12, which would look like an end inside the 16 bytes of data.
                 f.offsets.push_back(0xfffffffc);
                 return f.bytes();
             }, false},
            {"unaligned object", [] {
                 RawFrame f;
                 // 24 bytes leave room for an object at offset 2, so running past the end is not
                 // what rules this frame out.
                 f.data.resize(24);
                 f.addObject(0);
                 f.offsets[0] = 2;
                 return f.bytes();
             }, false},
            {"overlapping objects", [] {
                 RawFrame f;
                 f.addObject(0);
                 f.addObject(8);
                 return f.bytes();
             }, false},
            {"objects out of order", [] {
                 RawFrame f;
                 f.addObject(16);
                 f.addObject(0);
                 return f.bytes();
             }, false},
            {"call with a chain path after its object", [] {
                 RawFrame f;
                 f.addObject(0);
                 f.path = {101, 102};
                 // Set by hand, as bytes() appends the path but leaves its length alone. The
                 // path's two words come after the single object offset.
                 f.header.pathLength = 2;
                 return f.bytes();
             }, true},
            {"call with the longest path", [] {
                 RawFrame f;
                 // Exactly the bound is still accepted; the case with one entry more is refused.
                 f.path.assign(android::internal::kMaxChainPath, 7);
                 f.header.pathLength = static_cast<uint16_t>(f.path.size());
                 return f.bytes();
             }, true},
            {"call whose path was dropped", [] {
                 RawFrame f;
                 // A marker and not a count: no path words follow it, and the frame is still
                 // valid.
                 f.header.pathLength = android::internal::kChainPathLost;
                 return f.bytes();
             }, true},
            {"path longer than the bound", [] {
                 RawFrame f;
                 f.path.assign(android::internal::kMaxChainPath + 1, 7);
                 f.header.pathLength = static_cast<uint16_t>(f.path.size());
                 return f.bytes();
             }, false},
            {"path past the frame's end", [] {
                 RawFrame f;
                 f.path = {7};
                 // The header promises two entries and the frame ends after one.
                 f.header.pathLength = 2;
                 return f.bytes();
             }, false},
            {"path on a reply", [] {
                 RawFrame f;
                 // The length matches the single entry, so it is the frame's type that makes the
                 // path unacceptable.
                 f.header.type = static_cast<uint16_t>(FrameType::Reply);
                 f.path = {7};
                 f.header.pathLength = 1;
                 return f.bytes();
             }, false},
            {"path naming no process", [] {
                 RawFrame f;
                 // The zero comes second, behind a good entry, so looking at the first one alone
                 // would miss it.
                 f.path = {7, 0};
                 f.header.pathLength = 2;
                 return f.bytes();
             }, false},
            {"object of the wrong type", [] { RawFrame f; f.addObject(0, 0x1234); return f.bytes(); }, false},
            {"object of no process", [] { RawFrame f; f.addObject(0, android::internal::kFlatBinderType, 0); return f.bytes(); }, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.make();
        // The decoder works on a received buffer, which is always suitably aligned.
        std::vector<uint64_t> aligned((bytes.size() + 7) / 8 + 1);
        // The buffer is rounded up to whole 8-byte words plus one spare, so it is never empty: 20
        // bytes need 3 words and get 4. The decoder is given the real length of 20, so the extra
        // bytes do not count as part of the frame.
        memcpy(aligned.data(), bytes.data(), bytes.size());
        Frame frame;
        const status_t status =
                decodeFrame(reinterpret_cast<const uint8_t*>(aligned.data()), bytes.size(), &frame);
        if (c.valid) {
            EXPECT_THAT(status, IsOk()) << c.name;
            // A path's pids are the frame's last words.
            const size_t words = android::internal::chainPathWords(frame.header.pathLength);
            // The path in the decoded frame is a pointer into the buffer and not a copy, so
            // aligned has to live as long as frame is used. The comparison is by address, which
            // also shows that the decoder skipped the data and the offsets correctly.
            if (words > 0) {
                EXPECT_EQ(frame.path, reinterpret_cast<const uint8_t*>(aligned.data()) +
                                              bytes.size() - words * 4)
                        << c.name;
            }
        } else {
            // Every malformed frame gives the same status, so the case's name is what tells which
            // one went wrong.
            EXPECT_THAT(status, IsStatus(android::BAD_VALUE)) << c.name;
        }
    }
}

}  // namespace
}  // namespace testing
}  // namespace kiro
