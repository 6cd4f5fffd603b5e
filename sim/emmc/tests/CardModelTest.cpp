/*
 * Drives the card model directly with the kernel's MMC command structures, without mounts or a
 * child process. Small builders make single commands for execute() or pack them for
 * executeSequence(), and the tests compare the returned errno value, the report block and the
 * journal. A CardModel remembers vendor mode between calls, so the order of calls within a test
 * matters, and a new card is made where earlier state would blur the result. Commands hold bare
 * buffer addresses, so the blocks must outlive the calls.
 */
#include <emmc_sim/CardModel.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

using emmc_sim::Block;
using emmc_sim::CardConfig;
using emmc_sim::CardModel;

namespace {

// Describes a transfer of one 512-byte block. The structure is zeroed first because the model
// answers EINVAL when fields such as the post-sleep times or the padding are set.
struct mmc_ioc_cmd dataCmd(bool write, uint32_t opcode, uint32_t arg, void* buffer) {
    struct mmc_ioc_cmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    cmd.write_flag = write;
    cmd.opcode = opcode;
    cmd.arg = arg;
    cmd.flags = 0xB5;
    cmd.blksz = 512;
    cmd.blocks = 1;
    cmd.data_ptr = reinterpret_cast<uintptr_t>(buffer);
    return cmd;
}

// Describes a command without data: no buffer, block size or block count. Its flags differ from
// those of dataCmd, and the model answers EILSEQ when either kind carries the other's.
struct mmc_ioc_cmd busyCmd(bool write, uint32_t opcode, uint32_t arg) {
    struct mmc_ioc_cmd cmd;
    std::memset(&cmd, 0, sizeof(cmd));
    cmd.write_flag = write;
    cmd.opcode = opcode;
    cmd.arg = arg;
    cmd.flags = 0x49D;
    return cmd;
}

// The sequence comes from calloc, so it must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The commands lie directly behind the header, so three of them need the header's size plus three
// command sizes. They are copied in: responses land in seq->cmds, and the originals can be reused
// in another sequence.
std::unique_ptr<struct mmc_ioc_multi_cmd, FreeDeleter> sequence(
    std::initializer_list<struct mmc_ioc_cmd> cmds) {
    std::unique_ptr<struct mmc_ioc_multi_cmd, FreeDeleter> seq(static_cast<mmc_ioc_multi_cmd*>(
        std::calloc(1, sizeof(mmc_ioc_multi_cmd) + cmds.size() * sizeof(mmc_ioc_cmd))));
    seq->num_of_cmds = cmds.size();
    size_t i = 0;
    for (const auto& cmd : cmds) seq->cmds[i++] = cmd;
    return seq;
}

// The code goes in byte 0 and the signature in bytes 4 to 7, lowest byte first: 0x1A2B3C41 is
// stored as 41 3C 2B 1A. All other bytes stay zero.
Block family2Request(uint8_t code, uint32_t signature) {
    Block request{};
    request[0] = code;
    for (int i = 0; i < 4; ++i) request[4 + i] = static_cast<uint8_t>(signature >> (8 * i));
    return request;
}

} // namespace

TEST(CardModelTest, SettingFieldsFollowsTheFamilyByteOrder) {
    CardConfig big = CardConfig::withCounters(1);
    Block report{};
    // In two's complement -2 is 0xFFFFFFFE, so a big-endian field ends in FE.
    big.setField(report, 10, 4, -2);
    big.setField(report, 20, 2, 0x1234);
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFE}),
              std::vector<uint8_t>(report.begin() + 10, report.begin() + 14));
    EXPECT_EQ(0x12, report[20]);
    EXPECT_EQ(0x34, report[21]);

    // The same value stored for family 3 has its bytes swapped: 0x1234 becomes 34 12 instead of 12
    // 34.
    CardConfig little = CardConfig::withCounters(3);
    report = {};
    little.setField(report, 20, 2, 0x1234);
    EXPECT_EQ(0x34, report[20]);
    EXPECT_EQ(0x12, report[21]);
}

TEST(CardModelTest, ConfigTextRoundTrips) {
    CardConfig config = CardConfig::withCounters(7);
    config.extCsd[emmc_sim::kExtCsdSupportedModes] = 0;
    config.family5Key = 0xDEADBEEF;
    config.failures.push_back({17, std::nullopt, EIO});
    config.failures.push_back({56, 0x70677939u, ETIMEDOUT});

    CardConfig back;
    std::vector<std::string> nodes;
    std::string journal;
    std::string error;
    ASSERT_TRUE(CardConfig::parse(config.serialize({"/a/b", "/c"}, "/j"), &back, &nodes, &journal,
                                  &error))
        << error;
    EXPECT_EQ(7, back.family);
    EXPECT_EQ(config.healthReport, back.healthReport);
    EXPECT_EQ(config.extCsd, back.extCsd);
    EXPECT_EQ(config.family7Request, back.family7Request);
    EXPECT_EQ(0xDEADBEEFu, back.family5Key);
    ASSERT_EQ(2u, back.failures.size());
    EXPECT_FALSE(back.failures[0].arg.has_value());
    // value_or(0) turns a lost argument into a plain mismatch instead of an exception.
    EXPECT_EQ(0x70677939u, back.failures[1].arg.value_or(0));
    EXPECT_EQ(ETIMEDOUT, back.failures[1].error);
    EXPECT_EQ((std::vector<std::string>{"/a/b", "/c"}), nodes);
    EXPECT_EQ("/j", journal);

    // One fault per line: a family past 7, a block that is too short, a zero error, an unknown
    // key, a number wider than 32 bits, and a failure without its argument and error.
    for (const char* bad : {"family 8", "health_report 00", "fail 56 * 0", "bogus 1",
                            "family2_health_signature 0x123456789", "fail 56"}) {
        EXPECT_FALSE(CardConfig::parse(bad, &back, nullptr, nullptr, &error)) << bad;
    }
}

TEST(CardModelTest, Family2AnswersOnlyASignedRequestInTheSameSequence) {
    CardConfig config = CardConfig::withCounters(2);
    Block report{};
    Block good = family2Request(0x13, config.family2WriteCountSignature);
    // Flipping the lowest bit changes only byte 4, so the whole signature has to match, not just
    // most of it.
    Block wrongSignature = family2Request(0x13, config.family2WriteCountSignature ^ 1);
    // This signature is valid for the card but belongs to the health request, so it must not pass
    // with the code of the write count request.
    Block otherRequestsSignature = family2Request(0x13, config.family2HealthSignature);

    CardModel card(config);
    auto ok = sequence({dataCmd(true, 56, 0, good.data()), dataCmd(false, 56, 1, report.data())});
    EXPECT_EQ(0, card.executeSequence(ok.get()));
    EXPECT_EQ(config.writeReport, report);

    std::vector<Block> paddedRequests;
    // These offsets probe the edges of the zero areas: the gap between code and signature, the
    // byte right after the signature, and the last byte of the block.
    for (size_t at : {1, 3, 8, 511}) {
        Block padded = good;
        padded[at] = 0x01;
        paddedRequests.push_back(padded);
    }
    for (Block& padded : paddedRequests) {
        auto bad = sequence({dataCmd(true, 56, 0, padded.data()), dataCmd(false, 56, 1, report.data())});
        EXPECT_EQ(EIO, card.executeSequence(bad.get())) << "request blocks are zero but for code and signature";
    }
    for (Block* request : {&wrongSignature, &otherRequestsSignature}) {
        auto bad = sequence(
            {dataCmd(true, 56, 0, request->data()), dataCmd(false, 56, 1, report.data())});
        EXPECT_EQ(EIO, card.executeSequence(bad.get()));
    }
    // Split over two calls, other traffic comes between request and answer.
    auto request = dataCmd(true, 56, 0, good.data());
    auto answer = dataCmd(false, 56, 1, report.data());
    // The request succeeds alone; only the answer fails, because it arrives in a separate call.
    EXPECT_EQ(0, card.execute(&request));
    EXPECT_EQ(EIO, card.execute(&answer));
}

TEST(CardModelTest, Family7TracksVendorMode) {
    CardConfig config = CardConfig::withCounters(7);
    Block report{};
    Block request = config.family7Request;
    CardModel card(config);

    // enter and leave differ only in the argument, 0x031E1000 against 0x031E0000.
    auto enter = busyCmd(true, 6, 0x031E1000);
    auto leave = busyCmd(true, 6, 0x031E0000);
    auto write = dataCmd(true, 24, 0xA0283227, request.data());
    auto read = dataCmd(false, 17, 0xA0283227, report.data());

    EXPECT_EQ(EIO, card.execute(&write)) << "outside vendor mode the address is off the card";
    EXPECT_EQ(0, card.execute(&enter));
    EXPECT_TRUE(card.inVendorMode());
    EXPECT_EQ(EIO, card.execute(&read)) << "no request block was written first";
    // The card is already in vendor mode from the enter above, so this sequence needs only the
    // switch back at its end.
    auto seq = sequence({write, read, leave});
    EXPECT_EQ(0, card.executeSequence(seq.get()));
    EXPECT_EQ(config.healthReport, report);
    EXPECT_FALSE(card.inVendorMode());

    Block wrongRequest = request;
    // Only the last byte is changed, which shows that the request block is compared to its very
    // end.
    wrongRequest[511] ^= 0xFF;
    auto badWrite = dataCmd(true, 24, 0xA0283227, wrongRequest.data());
    auto badSeq = sequence({enter, badWrite, read, leave});
    EXPECT_EQ(EIO, card.executeSequence(badSeq.get()));
    // The position counts from one: the rejected write is the second of four commands, so read and
    // leave were not carried out.
    EXPECT_EQ("seq 2/4 CMD24 arg=0xa0283227 write=1 flags=0xb5 blksz=512 blocks=1 timeout=0: EIO",
              card.journal().back())
        << "a sequence stops at the command that failed";
    EXPECT_TRUE(card.inVendorMode()) << "the sequence stopped before its switch back";

    // What completed carries the card status back, as the driver copies it; the rest keep
    // the response they were sent with.
    auto fresh = sequence({busyCmd(true, 6, 0x031E0000), badWrite, read, leave});
    // The first command takes the card out of vendor mode, so the write behind it fails and just
    // one response is filled in.
    EXPECT_EQ(EIO, card.executeSequence(fresh.get()));
    EXPECT_FALSE(card.inVendorMode());
    EXPECT_EQ(0x900u, fresh->cmds[0].response[0]);
    EXPECT_EQ(0u, fresh->cmds[1].response[0]);
    EXPECT_EQ(0u, fresh->cmds[2].response[0]);
    EXPECT_EQ(0u, fresh->cmds[3].response[0]);

    CardConfig noVendorMode = config;
    noVendorMode.extCsd[emmc_sim::kExtCsdSupportedModes] = 0;
    CardModel plain(noVendorMode);
    // This is the same switch that the card above accepted; only the supported modes byte differs.
    EXPECT_EQ(EIO, plain.execute(&enter));
}

TEST(CardModelTest, MalformedDescriptorsGetTheHostsErrors) {
    CardConfig config = CardConfig::withCounters(1);
    Block report{};
    // error is the errno value execute() should return, with 0 for a command that is accepted.
    struct Case {
        const char* what;
        struct mmc_ioc_cmd cmd;
        int error;
    };
    // The first entry is the accepted form, and each other case departs from it in one respect, so
    // the error can be traced to that change.
    std::vector<Case> cases = {
        {"good", dataCmd(false, 56, 0x98600741, report.data()), 0},
        {"unknown argument", dataCmd(false, 56, 0x98600742, report.data()), ETIMEDOUT},
        {"unknown opcode", dataCmd(false, 57, 0x98600741, report.data()), ETIMEDOUT},
        {"write direction", dataCmd(true, 56, 0x98600741, report.data()), EINVAL},
        {"no buffer", dataCmd(false, 56, 0x98600741, nullptr), EINVAL},
    };
    Case flags{"R1b flags", dataCmd(false, 56, 0x98600741, report.data()), EILSEQ};
    flags.cmd.flags = 0x49D;
    Case blockSize{"block size", dataCmd(false, 56, 0x98600741, report.data()), EINVAL};
    blockSize.cmd.blksz = 256;
    Case blocks{"two blocks", dataCmd(false, 56, 0x98600741, report.data()), EINVAL};
    blocks.cmd.blocks = 2;
    Case acmd{"app command", dataCmd(false, 56, 0x98600741, report.data()), ETIMEDOUT};
    acmd.cmd.is_acmd = 1;
    cases.insert(cases.end(), {flags, blockSize, blocks, acmd});
    // Fields no sequence sets: a descriptor that was not zeroed first shows in them.
    for (auto field : {&mmc_ioc_cmd::postsleep_min_us, &mmc_ioc_cmd::postsleep_max_us,
                       &mmc_ioc_cmd::data_timeout_ns, &mmc_ioc_cmd::__pad}) {
        Case stray{"stray field", dataCmd(false, 56, 0x98600741, report.data()), EINVAL};
        // field is a pointer to member, so each pass sets one of the four fields and leaves the
        // other three zero.
        stray.cmd.*field = 1;
        cases.push_back(stray);
    }

    CardModel card(config);
    for (Case& c : cases) {
        // Comparing names makes a failed check print something like EINVAL instead of a bare
        // number.
        EXPECT_EQ(emmc_sim::errorName(c.error), emmc_sim::errorName(card.execute(&c.cmd))) << c.what;
    }
}

TEST(CardModelTest, VendorUnlocksNeedTheirExactSteps) {
    Block report{};
    CardConfig f6 = CardConfig::withCounters(6);
    auto report6 = dataCmd(false, 8, 0, report.data());
    // The report is given a one-second timeout; the shortWait case below sets it to zero and gets
    // ETIMEDOUT.
    report6.cmd_timeout_ms = 1000;
    {
        CardModel card(f6);
        auto seq = sequence({busyCmd(false, 60, 0x121B7597), busyCmd(false, 60, 0x79937417), report6});
        EXPECT_EQ(0, card.executeSequence(seq.get()));
        EXPECT_EQ(f6.healthReport, report);
    }
    {
        CardModel card(f6);
        auto shortWait = report6;
        shortWait.cmd_timeout_ms = 0;
        auto seq = sequence({busyCmd(false, 60, 0x121B7597), busyCmd(false, 60, 0x79937417), shortWait});
        EXPECT_EQ(ETIMEDOUT, card.executeSequence(seq.get())) << "the report takes about a second";
    }
    {
        CardModel card(f6);
        // The first unlock step is right and only the second argument is foreign, so a
        // half-correct unlock must not release the report.
        auto seq = sequence({busyCmd(false, 60, 0x121B7597), busyCmd(false, 60, 0x30042995), report6});
        EXPECT_EQ(ETIMEDOUT, card.executeSequence(seq.get())) << "family 4's argument";
    }
    {
        // Without the unlock, SEND_EXT_CSD gives the real EXT_CSD.
        CardModel card(f6);
        // The block still holds the health report from the first case, so it is overwritten to
        // make sure that the EXT_CSD really arrives.
        report.fill(0xAA);
        EXPECT_EQ(0, card.execute(&report6));
        EXPECT_EQ(f6.extCsd, report);
    }
    CardConfig f5 = CardConfig::withCounters(5);
    {
        CardModel card(f5);
        auto seq = sequence({busyCmd(false, 62, f5.family5Key), dataCmd(false, 63, 0, report.data())});
        EXPECT_EQ(0, card.executeSequence(seq.get()));
        EXPECT_EQ(f5.healthReport, report);
        // This runs on the card that has just accepted the right key, so an earlier unlock must
        // not carry a wrong key through.
        auto wrongKey = sequence({busyCmd(false, 62, f5.family5Key + 1), dataCmd(false, 63, 0, report.data())});
        EXPECT_EQ(EIO, card.executeSequence(wrongKey.get()));
        auto noData = busyCmd(false, 62, f5.family5Key);
        // The key is correct here, so the error comes from the flags alone.
        noData.flags = 0xB5;
        EXPECT_EQ(EILSEQ, card.execute(&noData));
    }
}

TEST(CardModelTest, ConfiguredFailuresMatchOpcodeAndArgument) {
    CardConfig config = CardConfig::withCounters(1);
    config.failures.push_back({56, 0x70677939u, ETIMEDOUT});
    Block report{};
    CardModel card(config);
    // Both commands are sent as reads and share opcode 56; only the argument separates them, so
    // the configured failure must hit the first and spare the second.
    auto write = dataCmd(false, 56, 0x70677939, report.data());
    auto erase = dataCmd(false, 56, 0x98600741, report.data());
    EXPECT_EQ(ETIMEDOUT, card.execute(&write));
    EXPECT_EQ(0, card.execute(&erase));
}
