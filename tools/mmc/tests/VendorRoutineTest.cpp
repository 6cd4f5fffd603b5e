// The vendor routines in this process, with the card model behind the command sender: they run
// without root, and the log can be captured line by line.
#include "FamilyReports.h"
#include "mmc_command.h"
#include "mmc_parts.h"

#include <emmc_sim/CardModel.h>
#include <logcapture/LogCapture.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace tlvn_mmc;
using emmc_sim::CardConfig;
using emmc_sim::CardModel;
using kiro::testing::LogCapture;

namespace {

// Stands in for the real command path: each call goes to the card model, whose error number is
// turned into the ioctl convention by result(). The file descriptor argument is ignored.
class ModelSender : public CommandSender {
public:
    explicit ModelSender(CardConfig config) : card(std::move(config)) {}
    int send(int, struct mmc_ioc_cmd* cmd) override { return result(card.execute(cmd)); }
    int sendSequence(int, struct mmc_ioc_multi_cmd* seq) override {
        return result(card.executeSequence(seq));
    }
    // Public so that a test can read the journal and the vendor mode state after the routine has
    // run.
    CardModel card;

private:
    // The model returns 0 or an errno value, while callers expect -1 with errno set. EIO therefore
    // becomes errno = EIO and -1, which is where the "Input/output error" text in the tests below
    // comes from. Success sets errno to 0, wiping an earlier error.
    static int result(int error) {
        errno = error;
        return error ? -1 : 0;
    }
};

class VendorRoutineTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, also after a failed ASSERT, so the global
    // sender is cleared while sender_ still exists.
    void TearDown() override { setCommandSender(nullptr); }

    // Puts a fresh model behind the global sender and returns the entry for the part. The lookup
    // result is dereferenced unchecked, so partNumber must be one that findSupportedMmc knows. On
    // a repeated call the old model dies at the assignment, and the global pointer dangles until
    // setCommandSender runs: send nothing between those two lines.
    supported_mmc_t* use(const char* partNumber, const CardConfig& config) {
        sender_ = std::make_unique<ModelSender>(config);
        setCommandSender(sender_.get());
        supported_mmc_t* mmc = findSupportedMmc(partNumber);
        mmc->fd = 3;
        return mmc;
    }

    // Write count first when the part has one, then the report, as the quiet modes do.
    static int collect(supported_mmc_t* mmc) {
        // A part without a separate write count routine has a null pointer here and goes straight
        // to its report. A negative write count result ends the collection before the report is
        // requested.
        if (mmc->read_write_count && mmc->read_write_count(mmc, 0) < 0) return -1;
        return mmc->read_health_report(mmc, 0);
    }

    // Owns the model; setCommandSender gets just the raw pointer, so this must outlive every
    // command sent.
    std::unique_ptr<ModelSender> sender_;
};

} // namespace

TEST_F(VendorRoutineTest, EveryFamilyFillsItsCountersQuietly) {
    struct Case {
        const char* part;
        int family;
        // The rows below fill these by position, so the order matters. -1 is what a counter must
        // hold when the family does not supply it: "008GB0" gives only maxMlc 810908192 and avgMlc
        // 1164578869 besides its write count. Totals such as 45720500300 do not fit in 32 bits.
        int64_t writeCount, minTlc, maxTlc, avgTlc, minSlc, maxSlc, avgSlc, minMlc, maxMlc, avgMlc;
    };
    // The counters CardConfig::withCounters puts into each family's reports.
    const Case cases[] = {
        {"016G00", 1, 238246013, 591949075, 945619752, 1299322941, 1644703058, 1998406247,
         221403004, -1, -1, -1},
        {"008GB0", 2, 45720500300, -1, -1, -1, -1, -1, -1, -1, 810908192, 1164578869},
        {"hA8aP>", 3, 208262129200, -1, -1, -1, -1, -1, -1, 2093, 15714, 21111},
        {"H8G4a2", 4, 15403096800, -1, -1, -1, 1594174031, 1248793914, 1947877220, 878280228,
         524577039, 1231950905},
        {"DG4008", 5, 177944713000, -1, -1, -1, -1, -1, 1467753031, -1, -1, 1813133148},
        {"DJ4016", 6, 164470305800, -1, -1, -1, -1, -1, 1333008959, -1, -1, 1678389076},
        {"AJTD4R", 7, 45720500300, -1, -1, -1, 1518282058, 1164578869, 1863662175, 440361994,
         86658932, 794065183},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        supported_mmc_t* mmc = use(c.part, CardConfig::withCounters(c.family));
        // The capture ends before any assertion can leave the case, or the next case's
        // capture aborts the whole run.
        testing::internal::CaptureStdout();
        const int collected = collect(mmc);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        // Fatal, because counters mean nothing after a failed read. It leaves the whole test, so
        // the families after this one go unchecked.
        ASSERT_EQ(0, collected);
        EXPECT_EQ(c.writeCount, mmc->write_count);
        EXPECT_EQ(c.minTlc, mmc->min_tlc);
        EXPECT_EQ(c.maxTlc, mmc->max_tlc);
        EXPECT_EQ(c.avgTlc, mmc->avg_tlc);
        EXPECT_EQ(c.minSlc, mmc->min_slc);
        EXPECT_EQ(c.maxSlc, mmc->max_slc);
        EXPECT_EQ(c.avgSlc, mmc->avg_slc);
        EXPECT_EQ(c.minMlc, mmc->min_mlc);
        EXPECT_EQ(c.maxMlc, mmc->max_mlc);
        EXPECT_EQ(c.avgMlc, mmc->avg_mlc);
    }
}

// Every row of every list as printed: only a value that no other offset, size or byte order
// gives prints right, and most rows are printed without being stored anywhere.
TEST_F(VendorRoutineTest, EveryFamilyPrintsEveryRowOfItsReport) {
    for (const mmc_test::FamilyReport& report : mmc_test::familyReports()) {
        SCOPED_TRACE(report.part);
        // The card's contents and the expected text are both built from the same report
        // description, so a row changed there changes on both sides.
        const CardConfig card = mmc_test::cardFor(report);
        supported_mmc_t* mmc = use(report.part, card);
        testing::internal::CaptureStdout();
        const int reported = mmc->read_health_report(mmc, 1);
        EXPECT_EQ(mmc_test::expectedOutput(report, card), testing::internal::GetCapturedStdout());
        EXPECT_EQ(0, reported);
    }
}

TEST_F(VendorRoutineTest, FailingSingleCommandIsPrintedAndLogged) {
    CardConfig config = CardConfig::withCounters(1);
    // Refuses CMD56 with this one argument. The message shows the argument as unsigned decimal:
    // 0x98600741 is 2556430145.
    config.failures.push_back({56, 0x98600741u, EIO});
    supported_mmc_t* mmc = use("016G00", config);
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, mmc->read_health_report(mmc, 1));
    EXPECT_EQ("56: 2556430145: Input/output error\nMMC_IOC_CMD failed\n\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains("tlvn_mmc_utils", "MMC_IOC_CMD failed\n", ANDROID_LOG_ERROR))
        << log.dump();
}

TEST_F(VendorRoutineTest, FailingSequenceIsPrintedAndLogged) {
    CardConfig config = CardConfig::withCounters(5);
    // One flipped bit in the key the card holds is enough for it to refuse the sequence with EIO,
    // with no planted failure.
    config.family5Key ^= 0x1;
    supported_mmc_t* mmc = use("DG4008", config);
    const int64_t untouched = mmc->avg_mlc;
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, mmc->read_health_report(mmc, 0));
    EXPECT_EQ("MMC_IOC_MULTI_CMD: Input/output error\nMMC_IOC_MULTI_CMD failed\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains("tlvn_mmc_utils", "MMC_IOC_MULTI_CMD failed", ANDROID_LOG_ERROR))
        << log.dump();
    EXPECT_EQ(untouched, mmc->avg_mlc) << "nothing is taken from a report that did not come";
}

TEST_F(VendorRoutineTest, Family7WithoutVendorModeSendsNoVendorCommand) {
    CardConfig config = CardConfig::withCounters(7);
    // 0xFD clears bit 1, the vendor specific mode bit, and leaves all others set, so testing for a
    // nonzero byte or for another bit would wrongly go on.
    config.extCsd[emmc_sim::kExtCsdSupportedModes] = 0xFD;
    supported_mmc_t* mmc = use("AJTD4R", config);
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, mmc->read_health_report(mmc, 1));
    EXPECT_EQ("eMMC does not support SSR\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains("tlvn_mmc_utils", "eMMC does not support SSR", ANDROID_LOG_ERROR));
    // Fatal, since the next check indexes the first entry. A length of one also proves that no
    // switch or vendor command followed the EXT_CSD read.
    ASSERT_EQ(1u, sender_->card.journal().size());
    EXPECT_EQ("single CMD8 arg=0x00000000 write=0 flags=0xb5 blksz=512 blocks=1 timeout=0: ok",
              sender_->card.journal()[0]);
}

// A family 7 sequence that stops between its two switches would leave the card in vendor mode:
// the switch back follows on its own, once, and the failure is reported as before. A sequence
// that never entered the mode, or whose own switch back failed, gets nothing more.
TEST_F(VendorRoutineTest, Family7LeavesVendorModeWhenItsSequenceStopsInside) {
    const std::string ok = ": ok";
    // The CMD6 argument reads as access 03 (write byte), EXT_CSD index 1e, value 10, command set
    // 00. Leaving the mode writes 00 to the same index.
    const std::string enter = "seq 1/4 CMD6 arg=0x031e1000 write=1 flags=0x49d blksz=0 blocks=0 timeout=0";
    const std::string request = "seq 2/4 CMD24 arg=0xa0283227 write=1 flags=0xb5 blksz=512 blocks=1 timeout=0";
    const std::string report = "seq 3/4 CMD17 arg=0xa0283227 write=0 flags=0xb5 blksz=512 blocks=1 timeout=0";
    const std::string leave = "seq 4/4 CMD6 arg=0x031e0000 write=1 flags=0x49d blksz=0 blocks=0 timeout=0";
    // The same switch as the sequence's last step, but journaled as a single command, which tells
    // the added switch back from the planned one.
    const std::string leaveAlone = "single CMD6 arg=0x031e0000 write=1 flags=0x49d blksz=0 blocks=0 timeout=0: ok";
    struct Case {
        const char* what;
        std::function<void(CardConfig&)> breakIt;
        int error;                          // what the sequence failed with
        std::vector<std::string> sequence;  // the journal after the EXT_CSD read
        bool vendorModeAfter;
    };
    // A failure without an argument hits the opcode whatever its argument. Both switches are CMD6,
    // so those two cases name the argument to pick one of them. In the last case the report has
    // already been read, yet the call must still fail and store nothing.
    const Case cases[] = {
        {"request block refused", [](CardConfig& c) { c.failures.push_back({24, std::nullopt, EIO}); },
         EIO, {enter + ok, request + ": EIO", leaveAlone}, false},
        {"wrong request block", [](CardConfig& c) { c.family7Request[7] ^= 0x01; },
         EIO, {enter + ok, request + ": EIO", leaveAlone}, false},
        {"report read refused", [](CardConfig& c) { c.failures.push_back({17, std::nullopt, EIO}); },
         EIO, {enter + ok, request + ok, report + ": EIO", leaveAlone}, false},
        {"report read timed out", [](CardConfig& c) { c.failures.push_back({17, std::nullopt, ETIMEDOUT}); },
         ETIMEDOUT, {enter + ok, request + ok, report + ": ETIMEDOUT", leaveAlone}, false},
        {"vendor mode refused", [](CardConfig& c) { c.failures.push_back({6, 0x031E1000u, EIO}); },
         EIO, {enter + ": EIO"}, false},
        {"switch back refused", [](CardConfig& c) { c.failures.push_back({6, 0x031E0000u, EIO}); },
         EIO, {enter + ok, request + ok, report + ok, leave + ": EIO"}, true},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardConfig config = CardConfig::withCounters(7);
        c.breakIt(config);
        supported_mmc_t* mmc = use("AJTD4R", config);
        const int64_t untouched = mmc->avg_mlc;
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, mmc->read_health_report(mmc, 0));
        // The text must name the sequence's error, though the switch back that follows succeeds
        // and resets errno to 0 through result(). The routine has to keep the error from before
        // that command.
        EXPECT_EQ("MMC_IOC_MULTI_CMD: " + std::string(std::strerror(c.error)) +
                      "\nMMC_IOC_MULTI_CMD failed\n",
                  testing::internal::GetCapturedStderr());
        std::vector<std::string> journal = sender_->card.journal();
        // Erasing from an empty vector is undefined, so stop here if nothing was sent.
        ASSERT_FALSE(journal.empty());
        journal.erase(journal.begin());  // the EXT_CSD read
        EXPECT_EQ(c.sequence, journal);
        // Asks the model for its state, independently of the journal text.
        EXPECT_EQ(c.vendorModeAfter, sender_->card.inVendorMode());
        EXPECT_EQ(untouched, mmc->avg_mlc) << "nothing is taken from a report that did not come";
    }
}

TEST_F(VendorRoutineTest, HealthReportFailsWhenItsWriteCountFails) {
    struct Case {
        const char* part;
        int family;
        std::function<void(CardConfig&)> breakIt;
        const char* failure;
    };
    // Both families read the write count inside the health report itself, so breaking that step
    // alone must fail the whole call.
    const Case cases[] = {
        {"016G00", 1, [](CardConfig& c) { c.failures.push_back({56, 0x70677939u, ETIMEDOUT}); },
         "MMC_IOC_CMD failed"},
        // The health request itself still goes through: only its write-count step fails.
        {"008G30", 2, [](CardConfig& c) { c.family2WriteCountSignature ^= 0x00010000u; },
         "MMC_IOC_MULTI_CMD failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        CardConfig config = CardConfig::withCounters(c.family);
        c.breakIt(config);
        supported_mmc_t* mmc = use(c.part, config);
        const int64_t writeCount = mmc->write_count;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(-1, mmc->read_health_report(mmc, 1));
        std::string err = testing::internal::GetCapturedStderr();
        // The label is already out when the write count is read; exact equality shows that nothing
        // follows it.
        EXPECT_EQ("Write raw output:", testing::internal::GetCapturedStdout())
            << "no write total is printed when it could not be read";
        // A substring search, because the lines around the message differ between single commands
        // and sequences.
        EXPECT_NE(std::string::npos, err.find(c.failure)) << err;
        EXPECT_EQ(writeCount, mmc->write_count);
    }
}
