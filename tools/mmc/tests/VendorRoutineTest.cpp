// The vendor routines in this process, with the card model behind the command sender: they run
// without root, and the log can be captured line by line.
#include "mmc_command.h"
#include "mmc_parts.h"

#include <emmc_sim/CardModel.h>
#include <logcapture/LogCapture.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <cerrno>

using namespace tlvn_mmc;
using emmc_sim::CardConfig;
using emmc_sim::CardModel;
using kiro::testing::LogCapture;

namespace {

class ModelSender : public CommandSender {
public:
    explicit ModelSender(CardConfig config) : card(std::move(config)) {}
    int send(int, struct mmc_ioc_cmd* cmd) override { return result(card.execute(cmd)); }
    int sendSequence(int, struct mmc_ioc_multi_cmd* seq) override {
        return result(card.executeSequence(seq));
    }
    CardModel card;

private:
    static int result(int error) {
        errno = error;
        return error ? -1 : 0;
    }
};

class VendorRoutineTest : public ::testing::Test {
protected:
    void TearDown() override { setCommandSender(nullptr); }

    supported_mmc_t* use(const char* partNumber, const CardConfig& config) {
        sender_ = std::make_unique<ModelSender>(config);
        setCommandSender(sender_.get());
        supported_mmc_t* mmc = findSupportedMmc(partNumber);
        mmc->fd = 3;
        return mmc;
    }

    // Write count first when the part has one, then the report, as the quiet modes do.
    static int collect(supported_mmc_t* mmc) {
        if (mmc->read_write_count && mmc->read_write_count(mmc, 0) < 0) return -1;
        return mmc->read_health_report(mmc, 0);
    }

    std::unique_ptr<ModelSender> sender_;
};

} // namespace

TEST_F(VendorRoutineTest, EveryFamilyFillsItsCountersQuietly) {
    struct Case {
        const char* part;
        int family;
        int64_t writeCount, minTlc, maxTlc, avgTlc, minSlc, maxSlc, avgSlc, minMlc, maxMlc, avgMlc;
    };
    // The counters CardConfig::withCounters puts into each family's reports.
    const Case cases[] = {
        {"016G00", 1, 524288, 12, 87, 40, 3, 25, 11, -1, -1, -1},
        {"008GB0", 2, 312000, -1, -1, -1, -1, -1, -1, -1, 210, 95},
        {"hA8aP>", 3, 204800, -1, -1, -1, -1, -1, -1, 20, 300, 150},
        {"H8G4a2", 4, 700000, -1, -1, -1, 12, 520, 230, 30, 900, 410},
        {"DG4008", 5, 510000, -1, -1, -1, -1, -1, 180, -1, -1, 260},
        {"DJ4016", 6, 640000, -1, -1, -1, -1, -1, 170, -1, -1, 240},
        {"AJTD4R", 7, 820000, -1, -1, -1, 10, 95, 60, 18, 330, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        supported_mmc_t* mmc = use(c.part, CardConfig::withCounters(c.family));
        testing::internal::CaptureStdout();
        ASSERT_EQ(0, collect(mmc));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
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

TEST_F(VendorRoutineTest, FailingSingleCommandIsPrintedAndLogged) {
    CardConfig config = CardConfig::withCounters(1);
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
    config.family5Key ^= 0x1;
    supported_mmc_t* mmc = use("DG4008", config);
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, mmc->read_health_report(mmc, 0));
    EXPECT_EQ("MMC_IOC_MULTI_CMD: Input/output error\nMMC_IOC_MULTI_CMD failed\n",
              testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains("tlvn_mmc_utils", "MMC_IOC_MULTI_CMD failed", ANDROID_LOG_ERROR))
        << log.dump();
    EXPECT_EQ(-1, mmc->avg_mlc) << "nothing is taken from a report that did not come";
}

TEST_F(VendorRoutineTest, Family7WithoutVendorModeSendsNoVendorCommand) {
    CardConfig config = CardConfig::withCounters(7);
    config.extCsd[emmc_sim::kExtCsdSupportedModes] = 0xFD;
    supported_mmc_t* mmc = use("AJTD4R", config);
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, mmc->read_health_report(mmc, 1));
    EXPECT_EQ("eMMC does not support SSR\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(log.contains("tlvn_mmc_utils", "eMMC does not support SSR", ANDROID_LOG_ERROR));
    ASSERT_EQ(1u, sender_->card.journal().size());
    EXPECT_EQ("single CMD8 arg=0x00000000 write=0 flags=0xb5 blksz=512 blocks=1 timeout=0: ok",
              sender_->card.journal()[0]);
}

TEST_F(VendorRoutineTest, HealthReportFailsWhenItsWriteCountFails) {
    CardConfig config = CardConfig::withCounters(1);
    config.failures.push_back({56, 0x70677939u, ETIMEDOUT});
    supported_mmc_t* mmc = use("016G00", config);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, mmc->read_health_report(mmc, 1));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Write raw output:", testing::internal::GetCapturedStdout())
        << "no write total is printed when it could not be read";
    EXPECT_NE(std::string::npos, err.find("MMC_IOC_CMD failed")) << err;
}
