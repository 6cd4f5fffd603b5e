// The card file that the launcher writes and the interposer inside the tool reads back: every
// field must come back as it went, whatever the family, and the lines keep their order.

#include "emmc_sim/CardConfig.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using emmc_sim::Block;
using emmc_sim::CardConfig;
using emmc_sim::kBlockSize;

// A block no other block of the card shares at any byte position: each block has its own seed,
// and the step 251 (prime, odd) makes neighbouring bytes differ, so a block written under
// another key, shifted by a byte or cut short reads back as something else.
Block distinctBlock(uint8_t seed) {
    Block block;
    for (size_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<uint8_t>(seed + i * 251);
    return block;
}

std::string hexOf(const Block& block) {
    std::string hex;
    char byte[3];
    for (uint8_t b : block) {
        std::snprintf(byte, sizeof(byte), "%02x", b);
        hex += byte;
    }
    return hex;
}

std::string numberText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08x", value);
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every field of a card of `family` set to a value that none of the others holds and that no
// default (the values this build of the tool sends, the EXT_CSD offering vendor mode) holds
// either, so a field dropped from the text or parsed into its neighbour shows.
CardConfig distinctCard(int family) {
    CardConfig config;
    config.family = family;
    const uint8_t base = static_cast<uint8_t>(family * 16);
    config.writeReport = distinctBlock(base + 1);
    config.healthReport = distinctBlock(base + 2);
    config.extCsd = distinctBlock(base + 3);
    config.family7Request = distinctBlock(base + 4);
    // Four distinct bytes each, so a number written or read in the other byte order differs too.
    config.family2WriteCountSignature = 0x1A2B3C40u + family;
    config.family2HealthSignature = 0x5D6E7F80u + family;
    config.family5Key = 0x91A2B3C0u + family;
    config.failures = {
            {17, std::nullopt, EIO},
            {56, 0x70677939u + family, ETIMEDOUT},
            {62, 0u, 4095},
    };
    return config;
}

TEST(CardConfigTextTest, EveryFieldOfEveryFamilyComesBackInItsOwnLine) {
    const std::vector<std::string> nodes = {"/sys/block/mmcblk0", "/dev/block/mmcblk0"};
    const std::string journal = "/tmp/card.journal";
    for (int family = 1; family <= 7; ++family) {
        SCOPED_TRACE("family " + std::to_string(family));
        const CardConfig config = distinctCard(family);
        ASSERT_NE(CardConfig().family2WriteCountSignature, config.family2WriteCountSignature);
        ASSERT_NE(CardConfig().family2HealthSignature, config.family2HealthSignature);
        ASSERT_NE(CardConfig().family5Key, config.family5Key);
        const std::string text = config.serialize(nodes, journal);

        // The order is part of the format: the family first (the reader needs no other line to
        // know the byte order of the reports), then the paths, then the card's blocks and vendor
        // values, then the failures in the order they are matched.
        const std::vector<std::string> expected = {
                "family " + std::to_string(family),
                "node /sys/block/mmcblk0",
                "node /dev/block/mmcblk0",
                "journal /tmp/card.journal",
                "write_report " + hexOf(config.writeReport),
                "health_report " + hexOf(config.healthReport),
                "ext_csd " + hexOf(config.extCsd),
                "family2_write_count_signature " + numberText(config.family2WriteCountSignature),
                "family2_health_signature " + numberText(config.family2HealthSignature),
                "family5_key " + numberText(config.family5Key),
                "family7_request " + hexOf(config.family7Request),
                "fail 17 * " + std::to_string(EIO),
                "fail 56 " + numberText(0x70677939u + family) + " " + std::to_string(ETIMEDOUT),
                "fail 62 0x00000000 4095",
        };
        EXPECT_EQ(expected, linesOf(text));

        CardConfig back;
        std::vector<std::string> backNodes;
        std::string backJournal;
        std::string error;
        ASSERT_TRUE(CardConfig::parse(text, &back, &backNodes, &backJournal, &error)) << error;
        EXPECT_EQ(family, back.family);
        EXPECT_EQ(config.writeReport, back.writeReport);
        EXPECT_EQ(config.healthReport, back.healthReport);
        EXPECT_EQ(config.extCsd, back.extCsd);
        EXPECT_EQ(config.family2WriteCountSignature, back.family2WriteCountSignature);
        EXPECT_EQ(config.family2HealthSignature, back.family2HealthSignature);
        EXPECT_EQ(config.family5Key, back.family5Key);
        EXPECT_EQ(config.family7Request, back.family7Request);
        ASSERT_EQ(config.failures.size(), back.failures.size());
        for (size_t i = 0; i < config.failures.size(); ++i) {
            SCOPED_TRACE("failure " + std::to_string(i));
            EXPECT_EQ(config.failures[i].opcode, back.failures[i].opcode);
            EXPECT_EQ(config.failures[i].arg, back.failures[i].arg);
            EXPECT_EQ(config.failures[i].error, back.failures[i].error);
        }
        EXPECT_EQ(nodes, backNodes);
        EXPECT_EQ(journal, backJournal);

        // What the interposer reads must be what the launcher meant: writing the parsed card
        // again gives the same text.
        EXPECT_EQ(text, back.serialize(backNodes, backJournal));
    }
}

}  // namespace
