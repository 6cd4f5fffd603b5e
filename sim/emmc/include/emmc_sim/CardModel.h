// An eMMC of one vendor family, answering MMC block ioctls the way the card and the host driver
// would: vendor requests give the configured reports, anything the card does not accept fails
// with the error a real one gives.
#pragma once

#include "emmc_sim/CardConfig.h"

#include <linux/ioctl.h>
#include <linux/mmc/ioctl.h>

#include <functional>
#include <string>
#include <vector>

namespace emmc_sim {

// Errors, as the ioctl reports them:
//   ETIMEDOUT  a command or argument the card does not accept in its state (no response);
//   EILSEQ     response flags that do not fit the command;
//   EINVAL     a data transfer that is not one 512-byte block in the command's direction;
//   EIO        the card answered but refused: wrong signature, key or request block, or an
//              address outside the card;
//   or the error of a configured Failure.
class CardModel {
public:
    explicit CardModel(CardConfig config);

    // Both return 0 or a positive errno. A sequence stops at its first failing command; each
    // command that completed gets the card status in its response[0], as the driver copies it
    // back, and the others keep theirs. Between two calls the card sees other traffic, which
    // ends any vendor request in progress; only the vendor-specific mode of family 7 lasts
    // until it is switched off.
    int execute(struct mmc_ioc_cmd* cmd);
    int executeSequence(struct mmc_ioc_multi_cmd* seq);

    // One line per command the card saw, in order, with its fields and outcome.
    const std::vector<std::string>& journal() const { return journal_; }
    // Called with each journal line as it is made.
    void setJournalSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

    // Whether the card is in vendor-specific mode (family 7): entered and left by SWITCH of
    // MODE_CONFIG, kept across calls.
    bool inVendorMode() const { return vendorMode_; }

private:
    int run(struct mmc_ioc_cmd* cmd);
    int runFamilyCommand(struct mmc_ioc_cmd* cmd);
    void record(const char* kind, const struct mmc_ioc_cmd& cmd, int error);
    void endOfCall();

    CardConfig config_;
    std::vector<std::string> journal_;
    std::function<void(const std::string&)> sink_;
    // Vendor request state, cleared at the end of every call.
    enum class Pending { None, WriteCount, Health } pending_ = Pending::None;
    int unlockStage_ = 0;
    bool family7RequestAccepted_ = false;
    bool vendorMode_ = false;
};

// Human-readable name of an errno the model returns ("EIO"), for journals and test messages.
std::string errorName(int error);

} // namespace emmc_sim
