// What the health report of each family prints, from the counters the emulated card holds:
// shared by the routines run in this process and by the shipped tool run on the emulated card.
#pragma once

#include <emmc_sim/CardConfig.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mmc_test {

// One row per family, holding the card's contents and the text they must print. ToolRunTest picks
// rows by position, so they have to stay in family order, with family 1 at index 0.
struct FamilyReport {
    int family;
    // The same name appears in the part-number property that ToolRunTest expects for the family.
    const char* part;
    // Changes to the counters of CardConfig::withCounters, or null.
    std::function<void(emmc_sim::CardConfig&)> tweak;
    std::string output; // with {write} and {health} standing for the hex dumps
};

// The counters are spelled out as decimal numbers and not computed from the card's blocks, so a
// wrong offset, size or byte order in the tool shows up as a difference. The price is that a
// change to the values behind withCounters needs new numbers here.
inline std::vector<FamilyReport> familyReports() {
    using emmc_sim::CardConfig;
    // Families 2, 5 and 7 use the counters unchanged. Family 4 puts -5 at offset 60 to show a
    // negative average, and family 6 puts 0 at offset 64 to show a card with no writes counted.
    return {
        {1, "016G00",
         [](CardConfig& c) {
             // In four bytes -2 is FF FF FF FE, which must be sign-extended and print as -2
             // instead of 4294967294.
             c.setField(c.healthReport, 36, 4, -2); // Max SLC, top bit set
             // The report prints this zero as it is, whereas the property test expects -1 in its
             // place.
             c.setField(c.healthReport, 24, 4, 0);  // Avg TLC
         },
         "Write raw output:{write}\n"
         "Total Write Size in MB: 238246013\n\n"
         "Erase raw output:{health}\n"
         "Erase Count Min TLC: 591949075\nErase Count Max TLC: 945619752\n"
         "Erase Count Avg TLC: 0\nErase Count Min SLC: 1644703058\nErase Count Max SLC: -2\n"
         "Erase Count Avg SLC: 221403004\n"},
        {2, "008GB0",
         nullptr,
         "Write raw output:{write}\n"
         "Total Write Size in 100MB: 457205003\n\n"
         "Erase raw output:{health}\n"
         "Erase Count Max MLC: 810908192\nErase Count Avg MLC: 1164578869\n"},
        {3, "hA8aP>",
         [](CardConfig& c) {
             // Prints as 5, the raw count, while the published property is 500 because the stored
             // total is in megabytes.
             c.setField(c.healthReport, 286, 4, 5);      // Total Write Size in 100MB
             // Prints as 65535. Treating the two bytes as signed would give -1.
             c.setField(c.healthReport, 274, 2, 0xFFFF); // 2 bytes stay positive
         },
         "{health}\n"
         "wFactoryBadBlockCount: 10317\nwRuntimeBadBlockCount: 29208\n"
         "Erase Count Max MLC: 65535\nErase Count Min MLC: 2093\nErase Count Avg MLC: 21111\n"
         "wReadReclaimCount: 7490\ndSPOCount: 1728918103\nTotal Write Size in 100MB: 5\n"
         "dLVDcount: 305617922\nwFFUCount: 10060\nwRemainReservedBlockCount: 28951\n"
         "dTotalReadSize100MB: 1012991788\n"},
        {4, "H8G4a2",
         [](CardConfig& c) { c.setField(c.healthReport, 60, 4, -5); },
         "{health}\n"
         "Number of Reserved Blocks for SLC Mode: 895123237\nErase Count Max SLC: 1248793914\n"
         "Erase Count Min SLC: 1594174031\nErase Count Avg SLC: 1947877220\n"
         "Number of Reserved Blocks for MLC Mode: 170873977\nErase Count Max MLC: 524577039\n"
         "Erase Count Min MLC: 878280228\nErase Count Avg MLC: -5\n"
         "Number of Reserved Blocks for SLC+MLC Mode: 1577331022\n"
         "Cumulative Initialization Count: 1931034211\nTotal Write Size in 100MB: 154030968\n"
         "Cumulative read data size: 507734030\nRuntime Bad Block Count: 861437219\n"
         "Read Reclaim Count: 1215107896\nVCC Drop Count: 1560488013\n"},
        {5, "DG4008",
         nullptr,
         "{health}\n"
         "Avg Erase Count System: 1114049842\nErase Count Avg SLC: 1467753031\n"
         "Erase Count Avg MLC: 1813133148\nRead Reclaim Count System: 36129905\n"
         "Read Reclaim Count MLC: 389832967\nBad Block Manufacturer: 743536156\n"
         "Bad Block Runtime System: 1097206833\nBad Block Runtime MLC: 1450910022\n"
         "Patch Trial Count: 1796290139\nPatch Release Date-L: 19286896\n"
         "Patch Release Date-M: 372989958\nPatch Release Date-H: 726693147\n"
         "Patch Release Time-L: 1080363824\nPatch Release Time-H: 1434067013\n"
         "Total Write Size in 100MB: 1779447130\nVCC Voltage Drop Occurrences: 2133150319\n"
         "VCC Voltage Droop Occurrences: 356146949\n"
         "Failures to Recover New Host Data After Power Loss: 709850138\n"
         "Recovery Operations after Voltage Droop: 1063520815\n"
         "Health Device Level MLC: 1417224004\n"},
        {6, "DJ4016",
         [](CardConfig& c) { c.setField(c.healthReport, 64, 4, 0); },
         "{health}\n"
         "Erase Count Avg SLC: 1333008959\nErase Count Avg MLC: 1678389076\n"
         "Read Reclaim Count SLC: 2032092265\nRead Reclaim Count MLC: 255089022\n"
         "Bad Block Manufacturer: 608792084\nBad Block Runtime SLC: 962462761\n"
         "Bad Block Runtime MLC: 1316165950\nPatch Trial Count: 1661546067\n"
         "Patch Release Date-L: 2015249256\nPatch Release Date-M: 238246013\n"
         "Patch Release Date-H: 591949075\nPatch Release Time-L: 945619752\n"
         "Patch Release Time-H: 1299322941\nTotal Write Size in 100MB: 0\n"
         "VCC Voltage Drop Occurrences: 1998406247\nVCC Voltage Droop Occurrences: 221403004\n"
         "Failures to Recover New Host Data After Power Loss: 575106066\n"
         "Recovery Operations after Voltage Droop: 928776743\nPre-EOL State SLC: 1282479932\n"
         "Pre-EOL State MLC: 1627860049\nUncorrectable Error Correction Code: 1981563238\n"
         "Current Temperature: 204559995\nMinimum Temperature: 558263057\n"
         "Maximum Temperature: 911933734\nNumber of Sanitize Invoked: 19312\n"},
        {7, "AJTD4R",
         nullptr,
         "{health}\n"
         "Erase Cycle Total Max: 1543645004\nErase Cycle Total Min: 1897348193\n"
         "Erase Cycle Total Avg: 120344950\nRead Reclaim Count: 474048012\n"
         "Bad Block Init: 827751201\nBad Block Runtime: 1181421878\n"
         "Bad Block Remain: 1526801995\nPatch Trial Count: 1880505184\n"
         "Patch Release Date: 103501941\nTotal Write Size in 100MB: 457205003\n"
         "Open Count: 810908192\nErase Count Max SLC: 1164578869\n"
         "Erase Count Min SLC: 1518282058\nErase Count Avg SLC: 1863662175\n"
         "Erase Count Max MLC: 86658932\nErase Count Min MLC: 440361994\n"
         "Erase Count Avg MLC: 794065183\nPatch Success Count: 1147735860\n"
         "Read Data (TBR) in 100MB: 1501439049\nLVD Reset Count: 1846819166\n"},
    };
}

// Builds the family's standard card and then lets the row overwrite single fields; the other way
// round, the tweaks would be lost. The card is returned by value, so a test can change its copy
// freely.
inline emmc_sim::CardConfig cardFor(const FamilyReport& report) {
    emmc_sim::CardConfig card = emmc_sim::CardConfig::withCounters(report.family);
    // A row with nullptr holds an empty std::function. Calling that would throw
    // std::bad_function_call, so it is tested first.
    if (report.tweak) report.tweak(card);
    return card;
}

// Gives two lowercase digits per byte with no spaces or line breaks, so a 512-byte block becomes
// 1024 characters. The newline after a dump belongs to the expected text, not to this result.
inline std::string hexOf(const emmc_sim::Block& block) {
    std::string out;
    // Room for two digits and the terminating zero. The %02x format keeps the leading zero, so
    // 0x0a becomes "0a" and the digits stay aligned with the bytes.
    char byte[3];
    for (uint8_t b : block) {
        std::snprintf(byte, sizeof(byte), "%02x", b);
        out += byte;
    }
    return out;
}

// The output with the dumps of the card's own reports in place.
inline std::string expectedOutput(const FamilyReport& report, const emmc_sim::CardConfig& card) {
    // Works on a copy, which leaves the row's template intact for another card.
    std::string out = report.output;
    for (const auto& [token, block] :
         {std::pair<std::string, const emmc_sim::Block*>{"{write}", &card.writeReport},
          {"{health}", &card.healthReport}}) {
        // Only families 1 and 2 have a {write} mark, so a missing token is normal and is skipped;
        // replacing at npos would throw std::out_of_range. One replacement is enough because no
        // template uses a token twice. The inserted text is hex digits only, so it cannot form a
        // new token.
        size_t at = out.find(token);
        if (at != std::string::npos) out.replace(at, token.size(), hexOf(*block));
    }
    return out;
}

} // namespace mmc_test
