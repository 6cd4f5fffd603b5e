/*
 * Checks how reports are decoded and how parts are looked up, without sending a command to a card.
 * Small hand-made byte arrays go through the two extraction functions and through walkFields, with
 * stdout captured to tell the quiet mode from the printing one. Records start with their counters
 * at -1, so a counter that the walk skipped can be told from one that was read. The part table is
 * queried by product name and its records are compared by their routines and extractors.
 */
#include "mmc_parts.h"
#include "mmc_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tlvn_mmc;

namespace {

// Sets up a record as the walk expects it: the extractor must be in place, since it decides the
// byte order, and write_count starts at 0 while the erase counters start at -1.
supported_mmc_t freshRecord(extract_fn extract) {
    supported_mmc_t mmc{};
    mmc.extract = extract;
    for (int64_t* counter : {&mmc.min_tlc, &mmc.max_tlc, &mmc.avg_tlc, &mmc.min_slc, &mmc.max_slc,
                             &mmc.avg_slc, &mmc.min_mlc, &mmc.max_mlc, &mmc.avg_mlc})
        *counter = -1;
    return mmc;
}

} // namespace

TEST(ReportTest, ExtractionCombinesBytesAndSignExtendsFourByteFields) {
    uint8_t report[512] = {};
    const uint8_t bytes[] = {0x80, 0x01, 0x02, 0xFF};
    // Placed at 100 instead of 0, so an extractor that ignored its offset would read zeros and
    // fail.
    std::memcpy(report + 100, bytes, sizeof(bytes));
    struct Case {
        int size;
        int64_t big;
        int64_t little;
    };
    const Case cases[] = {
        {1, 0x80, 0x80},
        {2, 0x8001, 0x0180},
        {3, 0x800102, 0x020180},
        // Only a 4-byte field fills the 32 bits whose top bit makes the number negative.
        {4, static_cast<int32_t>(0x800102FFu), static_cast<int32_t>(0xFF020180u)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.big, extractBigEndian(report, 100, c.size)) << c.size;
        EXPECT_EQ(c.little, extractLittleEndian(report, 100, c.size)) << c.size;
    }
    // Clearing the low 24 bits of the sign-extended 0x800102FF leaves 0xFFFFFFFF80000000, which is
    // -2147483648. Without extension to all 64 bits the result would be positive.
    EXPECT_EQ(-2147483648LL, extractBigEndian(bytes, 0, 4) & ~0xFFFFFFLL);
    EXPECT_LT(extractLittleEndian(report, 100, 4), 0);
}

TEST(ReportTest, WalkStoresNamedCountersAndScalesWriteSizes) {
    const health_field_t list[] = {
        {"Erase Count Min TLC", 0, 1},   {"Erase Count Max SLC", 1, 1},
        {"Erase Count Avg MLC", 2, 1},   {"Total Write Size in 100MB", 3, 1},
        {"Bad Block Runtime", 4, 1},     {nullptr, 0, 0},
    };
    // Each field in the list is one byte wide, so the first five bytes are the expected values
    // themselves and byte order plays no part.
    uint8_t report[512] = {7, 8, 9, 5, 1};
    supported_mmc_t mmc = freshRecord(extractBigEndian);
    testing::internal::CaptureStdout();
    walkFields(&mmc, report, list, 0);
    EXPECT_EQ("", testing::internal::GetCapturedStdout()) << "mode 0 is quiet";
    EXPECT_EQ(7, mmc.min_tlc);
    EXPECT_EQ(8, mmc.max_slc);
    EXPECT_EQ(9, mmc.avg_mlc);
    EXPECT_EQ(500, mmc.write_count) << "a size of 5 in units of 100 MB is 500 MB";
    EXPECT_EQ(-1, mmc.max_tlc) << "counters the list does not name stay unset";
    EXPECT_EQ(-1, mmc.min_mlc);

    const health_field_t megabytes[] = {{"Total Write Size in MB", 3, 1}, {nullptr, 0, 0}};
    // The same record is walked again: the total becomes 5, so it is replaced and not added to the
    // earlier 500, and the label in MB brings no scaling.
    walkFields(&mmc, report, megabytes, 0);
    EXPECT_EQ(5, mmc.write_count);

    // Printing shows the raw 5 for the write size, although the stored total is 500.
    testing::internal::CaptureStdout();
    walkFields(&mmc, report, list, 1);
    EXPECT_EQ("Erase Count Min TLC: 7\nErase Count Max SLC: 8\nErase Count Avg MLC: 9\n"
              "Total Write Size in 100MB: 5\nBad Block Runtime: 1\n",
              testing::internal::GetCapturedStdout());
}

// The comparison runs over the length of the name looked up. "016G0" therefore matches as the
// beginning of a table entry, while "016G000" is longer than the entry it resembles and finds
// nothing. Case matters too.
TEST(ReportTest, PartTableMatchesOnTheProductNamesLength) {
    struct Case {
        const char* productName;
        routine_fn expected;
    };
    const Case cases[] = {
        {"016G00", family1HealthReport}, {"016G01", family1HealthReport},
        {"016G0", family1HealthReport},  {"016G3", family2HealthReport},
        {"008GB1", family2HealthReport}, {"hA8aP>", family3HealthReport},
        {"HAG4a2", family4HealthReport}, {"DG4016", family5HealthReport},
        {"DJ4008", family6HealthReport}, {"8GTF4R", family7HealthReport},
        {"016G000", nullptr},            {"AJTD4RX", nullptr},
        {"MMC16G", nullptr},             {"016g00", nullptr},
    };
    for (const Case& c : cases) {
        supported_mmc_t* mmc = findSupportedMmc(c.productName);
        // An unknown name gives a null record, which is mapped to a null routine so that both
        // kinds of case fit one comparison.
        EXPECT_EQ(c.expected, mmc ? mmc->read_health_report : nullptr) << c.productName;
    }
    EXPECT_EQ(family1WriteCount, findSupportedMmc("016G00")->read_write_count);
    EXPECT_EQ(family2WriteCount, findSupportedMmc("008G30")->read_write_count);
    EXPECT_EQ(nullptr, findSupportedMmc("AJTD4R")->read_write_count);
    EXPECT_EQ(extractBigEndian, findSupportedMmc("008G30")->extract);
    EXPECT_EQ(extractLittleEndian, findSupportedMmc("DJ4016")->extract);
    EXPECT_EQ(-1, findSupportedMmc("DJ4016")->avg_tlc);
    EXPECT_EQ(0, findSupportedMmc("DJ4016")->write_count);
}
