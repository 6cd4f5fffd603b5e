/*
 * Checks how the records exchanged by the service interfaces are laid out in a parcel, without
 * making a binder call. Tests either write a record and inspect the raw fields with ParcelReader,
 * or build a parcel by hand and let a record read it. A parcel has one cursor for writing and
 * reading, so it has to be rewound in between; ParcelReader does this itself. Truncated parcels
 * show what a failed read leaves behind: fields read before the cut are replaced and later ones
 * keep their old values. KeelAuthTokenResponse differs, as it accepts short data and clears the
 * rest.
 */
#include <com/talvane/quillet/interfaces/KeelAuthTokenResponse.h>
#include <com/talvane/quillet/interfaces/SimProxyDirective.h>
#include <com/talvane/quillet/interfaces/SimProxyEvent.h>
#include <com/talvane/quillet/interfaces/SimProxyEventResult.h>
#include <com/talvane/quillet/interfaces/SimProxyPublishResult.h>
#include <com/talvane/quillet/interfaces/internal/AndroidBTProxyGetServicesMetadata.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

using android::Parcel;
using com::talvane::quillet::interfaces::KeelAuthTokenResponse;
using com::talvane::quillet::interfaces::SimProxyDirective;
using com::talvane::quillet::interfaces::SimProxyEvent;
using com::talvane::quillet::interfaces::SimProxyEventResult;
using com::talvane::quillet::interfaces::SimProxyPublishResult;
using com::talvane::quillet::interfaces::internal::AndroidBTProxyGetServicesMetadata;
using quillet_test::ParcelReader;

namespace {

// The layout is the service count followed by the address. Checking raw fields first matters,
// since a writer and a reader that swapped them in the same way would still pass a round trip.
TEST(QuilletServiceRecordsTest, MetadataLayoutAndShortReads) {
    Parcel parcel;
    ASSERT_STATUS(AndroidBTProxyGetServicesMetadata(3, "C4:7C:8D:6A:3E:01").writeToParcel(&parcel),
                  android::OK);
    {
        ParcelReader r(parcel);
        EXPECT_EQ(r.i32(), 3);
        EXPECT_EQ(r.str(), "C4:7C:8D:6A:3E:01");
        EXPECT_TRUE(r.atEnd());
    }
    // The reader works on this same parcel and left the cursor at its end, so the record could not
    // be read without rewinding.
    parcel.setDataPosition(0);
    AndroidBTProxyGetServicesMetadata read;
    ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(read.numServices, 3);
    EXPECT_EQ(read.deviceAddress, "C4:7C:8D:6A:3E:01");

    Parcel countOnly;
    countOnly.writeInt32(5);
    countOnly.setDataPosition(0);
    // Reading turns (1, "kept") into (5, "kept") and returns an error. A caller that sees the
    // error must not assume that the object is unchanged.
    AndroidBTProxyGetServicesMetadata partial(1, "kept");
    EXPECT_NE(partial.readFromParcel(&countOnly), android::OK);
    EXPECT_EQ(partial.numServices, 5);
    EXPECT_EQ(partial.deviceAddress, "kept");
    // A null parcel is reported as BAD_VALUE and not dereferenced.
    EXPECT_STATUS(partial.readFromParcel(nullptr), android::BAD_VALUE);
}

TEST(QuilletServiceRecordsTest, KeelTokenRoundTripsAndReadsShortDataAsEmpty) {
    Parcel parcel;
    // An expiry with bits in both halves: one narrowed to 32 bits on either side shows.
    constexpr int64_t kExpiry = 0x0000000300000E10LL;
    // The high half of the expiry is 3 and the low half 0xE10, which is 3600. Cut to 32 bits it
    // would read 3600, a plausible lifetime, but unequal to kExpiry.
    KeelAuthTokenResponse sent(KeelAuthTokenResponse::ErrorCode(3), "Atna|tok", kExpiry);
    ASSERT_STATUS(sent.writeToParcel(&parcel), android::OK);
    {
        ParcelReader r(parcel);
        EXPECT_EQ(r.i32(), 3);
        EXPECT_EQ(r.str(), "Atna|tok");
        EXPECT_EQ(r.i64(), kExpiry);
        EXPECT_TRUE(r.atEnd());
    }
    parcel.setDataPosition(0);
    KeelAuthTokenResponse read;
    ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(read.getCode(), KeelAuthTokenResponse::ErrorCode(3));
    EXPECT_EQ(read.getTokenStr(), "Atna|tok");
    EXPECT_EQ(read.getTokenExpiryInSecs(), kExpiry);

    Parcel codeOnly;
    codeOnly.writeInt32(7);
    codeOnly.setDataPosition(0);
    // Starts as a copy of sent, so the token and expiry are filled beforehand. Finding them
    // cleared afterwards proves that the short read resets them instead of keeping old values.
    KeelAuthTokenResponse shortRead = sent;
    // The status is OK although two of three fields were absent, so it cannot tell a caller that
    // the token is missing; the token text has to be looked at.
    EXPECT_STATUS(shortRead.readFromParcel(&codeOnly), android::OK);
    EXPECT_EQ(shortRead.getCode(), KeelAuthTokenResponse::ErrorCode(7));
    EXPECT_EQ(shortRead.getTokenStr(), "");
    EXPECT_EQ(shortRead.getTokenExpiryInSecs(), 0);
    EXPECT_STATUS(shortRead.readFromParcel(nullptr), android::BAD_VALUE);

    KeelAuthTokenResponse assigned;
    // Assignment must copy the fields. Changing the code of the copy to 1 leaves sent at 3, while
    // the copy still has the token text.
    assigned = sent;
    assigned.setCode(KeelAuthTokenResponse::ErrorCode(1));
    EXPECT_EQ(assigned.getTokenStr(), "Atna|tok");
    EXPECT_EQ(sent.getCode(), KeelAuthTokenResponse::ErrorCode(3));
}

// Pins the wire order of nine fields: eight texts, then the flag as a 32-bit integer.
TEST(QuilletServiceRecordsTest, EventLayoutFollowsItsFieldOrder) {
    Parcel parcel;
    SimProxyEvent event("Alerts", "SetAlert", "{}", "/alerts", true);
    ASSERT_STATUS(event.writeToParcel(&parcel), android::OK);
    ParcelReader r(parcel);
    // The short constructor sets texts one, two, seven and eight. Between them lie payload
    // version, instance, correlation token and endpoint id, which must be written even when unset,
    // or the payload would be read from the wrong slot.
    for (const char* text : {"Alerts", "SetAlert", "", "", "", "", "{}", "/alerts"}) {
        EXPECT_EQ(r.str(), text);
    }
    EXPECT_EQ(r.i32(), 1);
    EXPECT_TRUE(r.atEnd());

    // The eight texts differ from one another, so two fields exchanged in the constructor, the
    // writer or the reader end up in the wrong getter.
    SimProxyEvent full("ns", "n", "v2", "i1", "tok", "ep", "{\"a\":1}", "/u", false);
    Parcel fullParcel;
    ASSERT_STATUS(full.writeToParcel(&fullParcel), android::OK);
    fullParcel.setDataPosition(0);
    SimProxyEvent read;
    ASSERT_STATUS(read.readFromParcel(&fullParcel), android::OK);
    EXPECT_EQ(read.getNamespace(), "ns");
    EXPECT_EQ(read.getName(), "n");
    EXPECT_EQ(read.getPayloadVersion(), "v2");
    EXPECT_EQ(read.getInstance(), "i1");
    EXPECT_EQ(read.getEventCorrelationToken(), "tok");
    EXPECT_EQ(read.getEndpointId(), "ep");
    EXPECT_EQ(read.getPayload(), "{\"a\":1}");
    EXPECT_EQ(read.getURI(), "/u");
    EXPECT_FALSE(read.isDeviceContextIncluded());
}

TEST(QuilletServiceRecordsTest, FlagsAreTrueOnlyForOne) {
    // The values 2 and -1 are the telling ones: a reader that tested for nonzero would turn them
    // into true, while these records compare with 1.
    for (int32_t value : {0, 1, 2, -1}) {
        Parcel parcel;
        // Eight filler texts bring the cursor to the flag, which is the ninth field of an event.
        for (int i = 0; i < 8; ++i) parcel.writeString16(android::String16("x"));
        parcel.writeInt32(value);
        parcel.setDataPosition(0);
        SimProxyEvent event;
        ASSERT_STATUS(event.readFromParcel(&parcel), android::OK);
        EXPECT_EQ(event.isDeviceContextIncluded(), value == 1) << value;

        Parcel resultParcel;
        resultParcel.writeInt32(4);
        resultParcel.writeInt32(value);
        resultParcel.setDataPosition(0);
        SimProxyEventResult eventResult;
        ASSERT_STATUS(eventResult.readFromParcel(&resultParcel), android::OK);
        EXPECT_EQ(eventResult.getCode(), SimProxyEventResult::SimProxyEventResultCode(4));
        EXPECT_EQ(eventResult.isRetryable(), value == 1) << value;
        // Both result records are a code followed by a flag, so one parcel serves for the two
        // after a rewind.
        resultParcel.setDataPosition(0);
        SimProxyPublishResult publishResult;
        ASSERT_STATUS(publishResult.readFromParcel(&resultParcel), android::OK);
        EXPECT_EQ(publishResult.isRetryable(), value == 1) << value;
    }
}

// The raw check expects -2 and then 1, so the code is signed and the flag takes a whole integer.
TEST(QuilletServiceRecordsTest, ResultsRoundTripAndAFailedCodeReadChangesNothing) {
    Parcel parcel;
    ASSERT_STATUS(SimProxyPublishResult(SimProxyPublishResult::SimProxyPublishResultCode(-2), true)
                          .writeToParcel(&parcel),
                  android::OK);
    {
        ParcelReader r(parcel);
        EXPECT_EQ(r.i32(), -2);
        EXPECT_EQ(r.i32(), 1);
        EXPECT_TRUE(r.atEnd());
    }
    Parcel empty;
    SimProxyEventResult kept(SimProxyEventResult::SimProxyEventResultCode(9), true);
    // The code is the first field, so with nothing to read neither member has been assigned when
    // the error is returned.
    EXPECT_NE(kept.readFromParcel(&empty), android::OK);
    EXPECT_EQ(kept.getCode(), SimProxyEventResult::SimProxyEventResultCode(9));
    EXPECT_TRUE(kept.isRetryable());

    Parcel codeOnly;
    codeOnly.writeInt32(5);
    codeOnly.setDataPosition(0);
    // Here the code is present and the flag is not: the code moves from 9 to 5 and the call still
    // fails. Compared with the empty parcel, what is kept depends on where the data ends.
    EXPECT_NE(kept.readFromParcel(&codeOnly), android::OK);
    EXPECT_EQ(kept.getCode(), SimProxyEventResult::SimProxyEventResultCode(5));
    EXPECT_STATUS(kept.readFromParcel(nullptr), android::BAD_VALUE);
}

// Seven texts are expected and four supplied, so the read fails at the payload with the record
// half updated.
TEST(QuilletServiceRecordsTest, DirectiveCutAfterFourTextsKeepsTheRest) {
    Parcel parcel;
    for (const char* text : {"Speaker", "SetVolume", "inst", "k1,k2"}) {
        parcel.writeString16(android::String16(text));
    }
    parcel.setDataPosition(0);
    // The old values are distinct from the parcel's, which makes it visible field by field where
    // reading stopped.
    SimProxyDirective directive("old-ns", "old-name", "old-i", "old-k", "old-p", "old-v", "old-t");
    EXPECT_NE(directive.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(directive.getNamespace(), "Speaker");
    EXPECT_EQ(directive.getName(), "SetVolume");
    EXPECT_EQ(directive.getInstance(), "inst");
    EXPECT_EQ(directive.getKeys(), "k1,k2");
    EXPECT_EQ(directive.getPayload(), "old-p");
    EXPECT_EQ(directive.getPayloadVersion(), "old-v");
    EXPECT_EQ(directive.getEventCorrelationToken(), "old-t");

    Parcel full;
    // One letter per field fixes the order of the complete layout, and atEnd rules out anything
    // written after the seventh text.
    ASSERT_STATUS(SimProxyDirective("a", "b", "c", "d", "e", "f", "g").writeToParcel(&full),
                  android::OK);
    ParcelReader r(full);
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g"}) EXPECT_EQ(r.str(), text);
    EXPECT_TRUE(r.atEnd());
    SimProxyEvent event;
    EXPECT_STATUS(event.readFromParcel(nullptr), android::BAD_VALUE);
    EXPECT_STATUS(directive.readFromParcel(nullptr), android::BAD_VALUE);
}

TEST(QuilletServiceRecordsTest, TextsTravelAsUtf16AndComeBackAsUtf8) {
    Parcel parcel;
    // The samples need different widths: ö takes two bytes in UTF-8 and one UTF-16 unit, the two
    // characters of the name take three bytes each, and the emoji takes four bytes and a surrogate
    // pair.
    SimProxyDirective directive("Köln", "名前", "😀", "", "", "", "");
    ASSERT_STATUS(directive.writeToParcel(&parcel), android::OK);
    parcel.setDataPosition(0);
    android::String16 first = parcel.readString16();
    // The name is five bytes in UTF-8 but four units in UTF-16, so a size of 4 shows that it was
    // converted and not widened byte by byte.
    EXPECT_EQ(first.size(), 4u) << "four UTF-16 units";
    parcel.setDataPosition(0);
    SimProxyDirective read;
    ASSERT_STATUS(read.readFromParcel(&parcel), android::OK);
    EXPECT_EQ(read.getNamespace(), "Köln");
    EXPECT_EQ(read.getName(), "名前");
    EXPECT_EQ(read.getInstance(), "😀");
}

} // namespace
