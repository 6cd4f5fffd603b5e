// The shipped tool binary on an emulated eMMC: its own fixed sysfs and /dev/block paths, its own
// ioctls, answered by the card model behind the emulated node.
#include "FamilyReports.h"

#include <emmc_sim/EmulatedEmmc.h>

#include <cutils/properties.h>
#include <tlvn_mmc_vendor_values.h>
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using emmc_sim::BlockDevice;
using emmc_sim::Block;
using emmc_sim::EmulatedEmmc;
using emmc_sim::RunResult;
using emmc_sim::DeviceSetup;

namespace {

// The order is fixed: expected values are compared by position, and the discovery test reads the
// part number at index 3.
const char* const kProperties[] = {
    "sys.tlvn_bsp_diag.emmc.tlc", "sys.tlvn_bsp_diag.emmc.slc", "sys.tlvn_bsp_diag.emmc.mlc",
    "sys.tlvn_bsp_diag.emmc.part_num", "sys.tlvn_bsp_diag.emmc.tbw",
};
using Properties = std::vector<std::string>;
// Five entries, one for each key, holding the default text that properties() passes to
// property_get.
const Properties kUnset(5, "<unset>");

const char kUsage[] =
    "Usage:\n"
    "tlvn_mmc_utils health_report\n"
    "\tPrints health_report of the device\n"
    "tlvn_mmc_utils property_set\n"
    "\tSets system properties for the health_report data for metrics\n";

// Logged by runs that get past the command-line check, even when they fail later. A run rejected
// for its arguments does not log it.
const char kExiting[] = "log I: Exiting\n";

// What the card journals for a one-block transfer and for a command without data.
std::string data(const std::string& kind, unsigned opcode, uint32_t arg, int write,
                 unsigned timeout = 0) {
    char line[160];
    // The line ends in "ok", which failed() relies on when it turns a success into an error.
    std::snprintf(line, sizeof(line),
                  "%s CMD%u arg=0x%08x write=%d flags=0xb5 blksz=512 blocks=1 timeout=%u: ok",
                  kind.c_str(), opcode, arg, write, timeout);
    return line;
}
std::string busy(const std::string& kind, unsigned opcode, uint32_t arg, int write) {
    char line[160];
    std::snprintf(line, sizeof(line),
                  "%s CMD%u arg=0x%08x write=%d flags=0x49d blksz=0 blocks=0 timeout=0: ok",
                  kind.c_str(), opcode, arg, write);
    return line;
}
// Overwrites the last two characters, so "timeout=0: ok" becomes "timeout=0: EIO". The line passed
// in must still end in "ok". It is taken by value, so the caller's string is unchanged.
std::string failed(std::string line, const char* error) {
    return line.replace(line.size() - 2, 2, error);
}

// Log lines reach stderr through the platform log's own writer; their time and ids change from
// run to run, so each becomes "log <priority>: <text>".
std::string normalized(const std::string& err) {
    // Matches the tag, the priority letter, the date, the time and the two ids. Only the letter is
    // captured and kept.
    static const std::regex kLogPrefix(
        "tlvn_mmc_utils ([VDIWEF]) [0-9]+-[0-9]+ [0-9:.]+ +[0-9]+ +[0-9]+ ");
    return std::regex_replace(err, kLogPrefix, "log $1: ");
}

// An error as the tool reports it: on stderr and in the log.
std::string error(const std::string& message) {
    // error("x") gives "x", a line break, "log E: x" and another line break. Messages that end in
    // a line break of their own, such as "MMC_IOC_CMD failed", therefore leave an empty line in
    // both places.
    return message + "\n" + "log E: " + message + "\n";
}

// Callback for nftw. A non-zero result, which remove gives on failure, ends the walk early.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

// Runs the tool on an emulated card and then looks at what it left behind: output, journal and
// properties. The tool and this process meet in the directory named by ANDROID_PROPERTY_DIR, where
// the tool stores its properties and properties() reads them back. An expectation on properties
// must therefore come after run() and before the next one.
class ToolRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Skipping in SetUp keeps the test body from running, but TearDown is still called; that
        // is why it checks for an empty directory name.
        if (!EmulatedEmmc::available(&why)) {
            GTEST_SKIP() << "runs the tool in a private mount namespace, which needs root: " << why;
        }
        char dir[] = "/tmp/emmc-props-XXXXXX";
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a pointer to a literal.
        ASSERT_NE(nullptr, mkdtemp(dir));
        propertyDir_ = dir;
        setenv("ANDROID_PROPERTY_DIR", dir, 1);
    }
    void TearDown() override {
        // FTW_DEPTH visits the contents before the directory, which remove needs because it cannot
        // delete a directory that still has entries. FTW_PHYS keeps the walk from following
        // symbolic links.
        if (!propertyDir_.empty()) nftw(propertyDir_.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
    }

    // Each run starts with an empty property store.
    RunResult run(const DeviceSetup& setup, const std::vector<std::string>& args) {
        // The walk removes the directory itself as well, so it has to be created again. The mkdir
        // below would fail if anything had been left in place, which makes it a check of the
        // cleaning too.
        nftw(propertyDir_.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
        EXPECT_EQ(0, mkdir(propertyDir_.c_str(), 0700));
        EmulatedEmmc emmc(setup);
        EXPECT_TRUE(emmc.ok()) << emmc.error();
        RunResult result = emmc.run(TLVN_MMC_UTILS_PATH, args, EMMC_INTERPOSER_PATH);
        EXPECT_EQ("", result.failure);
        // The tool exits with 0 even when a command fails, so the tests for failures look at
        // stderr, the journal and the properties instead.
        EXPECT_EQ(0, result.exitStatus) << result.err;
        result.err = normalized(result.err);
        return result;
    }

    // Reads the keys in the order of kProperties. A key that the run did not set comes back as
    // "<unset>", so the result always has five entries and can be compared with kUnset.
    static Properties properties() {
        Properties values;
        for (const char* key : kProperties) {
            char value[PROPERTY_VALUE_MAX];
            property_get(key, value, "<unset>");
            values.emplace_back(value);
        }
        return values;
    }

    std::string propertyDir_;
};

// The two journals are kept apart because the modes can ask the card in a different order. For
// family 1, health_report reads the erase report first and property_set reads the write count
// first.
struct FamilyCase {
    mmc_test::FamilyReport report;
    std::vector<std::string> healthJournal;
    std::vector<std::string> propertyJournal;
    Properties properties;
};

std::vector<FamilyCase> familyCases() {
    // The CMD56 arguments of family 2: 0 sends the request block and 1 reads its answer.
    const uint32_t f2Write = 0, f2Read = 1;
    const std::vector<std::string> f4 = {busy("seq 1/3", 60, 0x121B7597, 0),
                                         busy("seq 2/3", 60, 0x30042995, 0),
                                         data("seq 3/3", 8, 0, 0)};
    const std::vector<std::string> f5 = {busy("seq 1/2", 62, TLVN_MMC_FAMILY5_KEY, 0),
                                         data("seq 2/2", 63, 0, 0)};
    // Differs from family 4 in the second CMD60 argument and in the 1000 ms on the report read;
    // both are visible in the journal.
    const std::vector<std::string> f6 = {busy("seq 1/3", 60, 0x121B7597, 0),
                                         busy("seq 2/3", 60, 0x79937417, 0),
                                         data("seq 3/3", 8, 0, 0, 1000)};
    // The single CMD8 is the check for vendor mode, made before the sequence starts.
    const std::vector<std::string> f7 = {
        data("single", 8, 0, 0),          busy("seq 1/4", 6, 0x031E1000, 1),
        data("seq 2/4", 24, 0xA0283227, 1), data("seq 3/4", 17, 0xA0283227, 0),
        busy("seq 4/4", 6, 0x031E0000, 1)};
    const std::vector<std::string> f2WriteCount = {data("seq 1/2", 56, f2Write, 1),
                                                   data("seq 2/2", 56, f2Read, 0)};
    // Both modes need the write count and the health report, which makes two request and answer
    // pairs. A journal line does not show the contents of a block, so the pairs look alike and one
    // list serves both modes.
    std::vector<std::string> f2Twice = f2WriteCount;
    f2Twice.insert(f2Twice.end(), f2WriteCount.begin(), f2WriteCount.end());

    const std::vector<mmc_test::FamilyReport> reports = mmc_test::familyReports();
    // The first three properties hold average, maximum and manfid, the fourth the part and manfid,
    // the last the total in megabytes. A counter that is missing or zero appears as -1: family 1
    // has an average TLC of 0, family 6 a write total of 0. Other negative values pass through,
    // like -2 and -5. Totals counted in units of 100 MB are scaled, so family 4 turns 154030968
    // into 15403096800.
    return {
        {reports[0],
         {data("single", 56, 0x98600741, 0), data("single", 56, 0x70677939, 0)},
         {data("single", 56, 0x70677939, 0), data("single", 56, 0x98600741, 0)},
         {"-1 945619752 0x000045", "221403004 -2 0x000045", "-1 -1 0x000045", "016G00 0x000045",
          "238246013 0x000045"}},
        {reports[1],
         f2Twice, f2Twice,
         {"-1 -1 0x000045", "-1 -1 0x000045", "1164578869 810908192 0x000045", "008GB0 0x000045",
          "45720500300 0x000045"}},
        {reports[2],
         {data("single", 8, 0x28600376, 0)}, {data("single", 8, 0x28600376, 0)},
         {"-1 -1 0x000090", "-1 -1 0x000090", "21111 65535 0x000090", "hA8aP> 0x000090",
          "500 0x000090"}},
        {reports[3],
         f4, f4,
         {"-1 -1 0x000090", "1947877220 1248793914 0x000090", "-5 524577039 0x000090",
          "H8G4a2 0x000090", "15403096800 0x000090"}},
        {reports[4],
         f5, f5,
         {"-1 -1 0x000011", "1467753031 -1 0x000011", "1813133148 -1 0x000011", "DG4008 0x000011",
          "177944713000 0x000011"}},
        {reports[5],
         f6, f6,
         {"-1 -1 0x000011", "1333008959 -1 0x000011", "1678389076 -1 0x000011", "DJ4016 0x000011",
          "-1 0x000011"}},
        {reports[6],
         f7, f7,
         {"-1 -1 0x000015", "1863662175 1164578869 0x000015", "794065183 86658932 0x000015",
          "AJTD4R 0x000015", "45720500300 0x000015"}},
    };
}

// Starts from the family's standard setup and swaps in the card with the row's tweaks, so the
// device entries stay those of the family.
DeviceSetup setupFor(const FamilyCase& c) {
    DeviceSetup setup = DeviceSetup::forFamily(c.report.family);
    setup.card = mmc_test::cardFor(c.report);
    return setup;
}

// Takes the dumps from the card inside the setup that was run, so that the tweaked bytes appear in
// them as well.
std::string expectedHealthOutput(const FamilyCase& c, const DeviceSetup& setup) {
    return mmc_test::expectedOutput(c.report, setup.card);
}

DeviceSetup family(int n) {
    return DeviceSetup::forFamily(n);
}

} // namespace

TEST_F(ToolRunTest, HealthReportOfEveryFamily) {
    for (const FamilyCase& c : familyCases()) {
        SCOPED_TRACE("family " + std::to_string(c.report.family));
        DeviceSetup setup = setupFor(c);
        // The same setup is used for the run and for the expected text; building it apart for each
        // could let the two differ.
        RunResult result = run(setup, {"health_report"});
        EXPECT_EQ(expectedHealthOutput(c, setup), result.out);
        EXPECT_EQ(kExiting, result.err);
        EXPECT_EQ(c.healthJournal, result.journal);
        EXPECT_EQ(kUnset, properties()) << "health_report publishes nothing";
    }
}

TEST_F(ToolRunTest, PropertySetOfEveryFamily) {
    for (const FamilyCase& c : familyCases()) {
        SCOPED_TRACE("family " + std::to_string(c.report.family));
        RunResult result = run(setupFor(c), {"property_set"});
        // Property mode walks the same reports as health_report but must print none of them.
        EXPECT_EQ("", result.out);
        EXPECT_EQ(kExiting, result.err);
        EXPECT_EQ(c.propertyJournal, result.journal);
        EXPECT_EQ(c.properties, properties());
    }
}

TEST_F(ToolRunTest, CommandLine) {
    // "health_report" has 13 characters, and 37 more make 50, the longest argument still accepted.
    // One further character leads to the usage text.
    const std::string longestHealthReport = "health_report" + std::string(37, 'x');
    ASSERT_EQ(50u, longestHealthReport.size());
    struct Case {
        std::vector<std::string> args;
        // Usage ends before the card is touched, Health prints a report, and CollectThenUsage
        // reads the card first and prints the usage text afterwards.
        enum { Usage, Health, CollectThenUsage } outcome;
    };
    // A command is recognised by how it begins, so "health_report_now" acts as health_report and
    // "property_setting" as property_set. "health" is too short to match either of them.
    const Case cases[] = {
        {{}, Case::Usage},
        {{"health_report", "property_set"}, Case::Usage},
        {{longestHealthReport + "x"}, Case::Usage},
        {{longestHealthReport}, Case::Health},
        {{"health_report_now"}, Case::Health},
        {{"property_setting"}, Case::Usage}, // property mode: checked below by its properties
        {{"status"}, Case::CollectThenUsage},
        {{"health"}, Case::CollectThenUsage},
    };
    // Index 2 is family 3, whose whole report takes a single command, which keeps the expected
    // journal to one line.
    const FamilyCase f3 = familyCases()[2];
    for (const Case& c : cases) {
        // Reading args[0] of an empty list would be undefined, so the case without arguments gets
        // a name of its own.
        std::string name = c.args.empty() ? "(none)" : c.args[0];
        SCOPED_TRACE(name);
        DeviceSetup setup = setupFor(f3);
        RunResult result = run(setup, c.args);
        // Handled apart because this run does publish properties, and the check for unset ones
        // below would fail. Its outcome entry is not looked at.
        if (name == "property_setting") {
            EXPECT_EQ("", result.out);
            EXPECT_EQ(f3.properties, properties());
            continue;
        }
        EXPECT_EQ(kUnset, properties());
        switch (c.outcome) {
        case Case::Usage:
            EXPECT_EQ(kUsage, result.out);
            EXPECT_EQ("", result.err) << "a bad command line ends before any work";
            EXPECT_TRUE(result.journal.empty());
            break;
        case Case::Health:
            EXPECT_EQ(expectedHealthOutput(f3, setup), result.out);
            EXPECT_EQ(kExiting, result.err);
            break;
        case Case::CollectThenUsage:
            EXPECT_EQ(kUsage, result.out);
            EXPECT_EQ(kExiting, result.err);
            EXPECT_EQ(f3.propertyJournal, result.journal) << "it collects before it prints usage";
            break;
        }
    }
}

TEST_F(ToolRunTest, DiscoveryOfTheEmmc) {
    // A sysfs attribute that cannot be opened gives the system's own message first and the tool's
    // error after it.
    const std::string openFailed = "Error occured while opening file: No such file or directory\n" +
                                   error("Error getting sysfs values, check permissions");
    const std::string noMatch = error("No matching mmc in supported_mmcs");
    // Describes a device that would be accepted; the cases below start from it and take away or
    // change one thing.
    auto emmc = [](const char* name, const char* product) {
        BlockDevice d;
        d.name = name;
        d.productName = product;
        d.manfid = "0x000045";
        return d;
    };
    auto sd = [&](const char* name) {
        BlockDevice d = emmc(name, "016G00"); // a name the table knows: only scr tells them apart
        d.sdCard = true;
        return d;
    };
    // A case pairs the devices present with the messages expected on stderr and the value of the
    // part-number property.
    struct Case {
        const char* what;
        std::vector<BlockDevice> devices;
        std::string err;
        std::string partNum; // empty when nothing is published
    };
    // Without a value the emulated device has no such sysfs attribute, so the tool fails to open
    // the file. This is not the same as an empty name.
    BlockDevice noName = emmc("mmcblk0", "016G00");
    noName.productName.reset();
    BlockDevice noManfid = emmc("mmcblk0", "016G00");
    noManfid.manfid.reset();
    // The sysfs entries are there and the part is recognised, but the block device itself cannot
    // be opened.
    BlockDevice noNode = emmc("mmcblk0", "016G00");
    noNode.node = false;
    // The value has 14 characters and only the first 9 are published, giving "0x0000123".
    BlockDevice longManfid = emmc("mmcblk0", "016G00");
    longManfid.manfid = "0x00001234ABCD";
    // Slots 0 to 4 are searched, so mmcblk4 is found and mmcblk5 is not. An SD card is passed over
    // wherever it sits. For the shortened name "016G0" the property shows the name as read from
    // sysfs, not the table's entry.
    const Case cases[] = {
        {"SD card first", {sd("mmcblk0"), emmc("mmcblk1", "016G01")}, kExiting, "016G01 0x000045"},
        {"SD card in a later slot", {sd("mmcblk1"), emmc("mmcblk3", "016G01")}, kExiting,
         "016G01 0x000045"},
        {"last slot", {emmc("mmcblk4", "016G00")}, kExiting, "016G00 0x000045"},
        {"beyond the slots", {emmc("mmcblk5", "016G00")}, error("Null mmc_blk"), ""},
        {"only an SD card", {sd("mmcblk0")}, error("Null mmc_blk"), ""},
        {"no devices", {}, error("Null mmc_blk"), ""},
        {"prefix of a part", {emmc("mmcblk0", "016G0")}, kExiting, "016G0 0x000045"},
        {"longer than every part", {emmc("mmcblk0", "016G000")}, noMatch, ""},
        {"unknown part", {emmc("mmcblk0", "MMC16G")}, noMatch, ""},
        {"missing name", {noName}, openFailed + error("Null part number") + noMatch, ""},
        {"missing manfid", {noManfid}, openFailed + error("Null manfid\n") + noMatch, ""},
        {"no device node", {noNode}, error("device open failed") + error("Unable to open FD"), ""},
        {"manfid of 14 characters", {longManfid}, kExiting, "016G00 0x0000123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the device list is replaced. The card behind it stays a family 1 card, which suits
        // each part here that is meant to be found.
        DeviceSetup setup = family(1);
        setup.devices = c.devices;
        RunResult result = run(setup, {"property_set"});
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.err, result.err);
        EXPECT_EQ(c.partNum.empty() ? "<unset>" : c.partNum, properties()[3]);
        // When discovery fails, no command may have reached the card either.
        if (c.partNum.empty()) {
            EXPECT_TRUE(result.journal.empty());
        }
    }
}

TEST_F(ToolRunTest, FailingCommandsInEveryFamily) {
    const std::string cmdFailed = error("MMC_IOC_CMD failed\n");
    const std::string multiFailed = error("MMC_IOC_MULTI_CMD failed");
    // breakIt changes the setup before the run. The expected journal ends with the refused
    // command, except where family 7 still has to leave vendor mode.
    struct Case {
        const char* what;
        int family;
        const char* mode;
        std::function<void(DeviceSetup&)> breakIt;
        std::string err;
        std::vector<std::string> journal;
    };
    // A failure entry names the opcode, the argument and the errno to answer with; std::nullopt
    // leaves the argument open. The messages show arguments in decimal, so 0x70677939 appears as
    // 1885829433. With the wrong family 2 signature the write count succeeds first and only the
    // second request is refused.
    const Case cases[] = {
        {"family 1 write count", 1, "property_set",
         [](DeviceSetup& s) { s.card.failures.push_back({56, 0x70677939u, EIO}); },
         "56: 1885829433: Input/output error\n" + cmdFailed + error("Write_count error"),
         {failed(data("single", 56, 0x70677939, 0), "EIO")}},
        {"family 1 erase report", 1, "health_report",
         [](DeviceSetup& s) { s.card.failures.push_back({56, 0x98600741u, ETIMEDOUT}); },
         "56: 2556430145: Connection timed out\n" + cmdFailed + error("Health_report error"),
         {failed(data("single", 56, 0x98600741, 0), "ETIMEDOUT")}},
        {"family 2 wrong health signature", 2, "property_set",
         [](DeviceSetup& s) { s.card.family2HealthSignature ^= 0x80000000u; },
         "MMC_IOC_MULTI_CMD: Input/output error\n" + multiFailed + error("Health_repo error"),
         {data("seq 1/2", 56, 0, 1), data("seq 2/2", 56, 1, 0),
          failed(data("seq 1/2", 56, 0, 1), "EIO")}},
        {"family 3 report", 3, "property_set",
         [](DeviceSetup& s) { s.card.failures.push_back({8, std::nullopt, EIO}); },
         "8: 677380982: Input/output error\n" + cmdFailed + error("Health_repo error"),
         {failed(data("single", 8, 0x28600376, 0), "EIO")}},
        {"family 4 unlock", 4, "health_report",
         [](DeviceSetup& s) { s.card.failures.push_back({60, 0x121B7597u, EIO}); },
         "MMC_IOC_MULTI_CMD: Input/output error\n" + multiFailed + error("Health_report error"),
         {failed(busy("seq 1/3", 60, 0x121B7597, 0), "EIO")}},
        {"family 5 wrong key", 5, "property_set",
         [](DeviceSetup& s) { s.card.family5Key = ~s.card.family5Key; },
         "MMC_IOC_MULTI_CMD: Input/output error\n" + multiFailed + error("Health_repo error"),
         {failed(busy("seq 1/2", 62, TLVN_MMC_FAMILY5_KEY, 0), "EIO")}},
        {"family 6 report", 6, "health_report",
         [](DeviceSetup& s) { s.card.failures.push_back({8, 0u, EIO}); },
         "MMC_IOC_MULTI_CMD: Input/output error\n" + multiFailed + error("Health_report error"),
         {busy("seq 1/3", 60, 0x121B7597, 0), busy("seq 2/3", 60, 0x79937417, 0),
          failed(data("seq 3/3", 8, 0, 0, 1000), "EIO")}},
        {"family 7 EXT_CSD", 7, "health_report",
         [](DeviceSetup& s) { s.card.failures.push_back({8, 0u, EIO}); },
         "8: 0: Input/output error\n" + cmdFailed + error("Could not read ext_csd") +
             error("Health_report error"),
         {failed(data("single", 8, 0, 0), "EIO")}},
        {"family 7 without vendor mode", 7, "property_set",
         [](DeviceSetup& s) { s.card.extCsd[emmc_sim::kExtCsdSupportedModes] = 0xFD; },
         error("eMMC does not support SSR") + error("Health_repo error"),
         {data("single", 8, 0, 0)}},
        // Stopped inside vendor mode: the switch back follows on its own.
        {"family 7 wrong request block", 7, "property_set",
         [](DeviceSetup& s) { s.card.family7Request[100] ^= 0x5A; },
         "MMC_IOC_MULTI_CMD: Input/output error\n" + multiFailed + error("Health_repo error"),
         {data("single", 8, 0, 0), busy("seq 1/4", 6, 0x031E1000, 1),
          failed(data("seq 2/4", 24, 0xA0283227, 1), "EIO"), busy("single", 6, 0x031E0000, 1)}},
        {"family 7 report read", 7, "health_report",
         [](DeviceSetup& s) { s.card.failures.push_back({17, std::nullopt, EIO}); },
         "MMC_IOC_MULTI_CMD: Input/output error\n" + multiFailed + error("Health_report error"),
         {data("single", 8, 0, 0), busy("seq 1/4", 6, 0x031E1000, 1),
          data("seq 2/4", 24, 0xA0283227, 1), failed(data("seq 3/4", 17, 0xA0283227, 0), "EIO"),
          busy("single", 6, 0x031E0000, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceSetup setup = family(c.family);
        // This must happen before the run, since the emulated device is created from the setup
        // inside it.
        c.breakIt(setup);
        RunResult result = run(setup, {c.mode});
        EXPECT_EQ(c.err + kExiting, result.err);
        EXPECT_EQ(c.journal, result.journal);
        // Nothing is published after a failure, not even values already read, such as the write
        // count in the family 2 case.
        EXPECT_EQ(kUnset, properties());
        // Only property mode is held to empty output here; what health_report printed before it
        // failed is not compared.
        if (std::string(c.mode) == "property_set") {
            EXPECT_EQ("", result.out);
        }
    }
}

// Points the property store at a path below a regular file, where no directory can exist, so each
// attempt to set a property fails. The tool must report all five and still finish normally.
TEST_F(ToolRunTest, FailingPropertySetIsReportedAndTheRestGoOn) {
    char blocker[] = "/tmp/emmc-blocker-XXXXXX";
    int fd = mkstemp(blocker);
    ASSERT_GE(fd, 0);
    close(fd);
    // Takes the place of the directory chosen in SetUp. The cleaning in run() still works on the
    // old one, and the next test's SetUp sets the variable again.
    setenv("ANDROID_PROPERTY_DIR", (std::string(blocker) + "/store").c_str(), 1);
    const FamilyCase f1 = familyCases()[0];
    RunResult result = run(setupFor(f1), {"property_set"});
    std::string out, err;
    // Each failure is expected once on stdout and once in the log, in the order of the keys.
    // Unlike the messages built by error(), the plain line does not go to stderr.
    for (size_t i = 0; i < 5; ++i) {
        std::string line =
            std::string("Could not set property: ") + kProperties[i] + " with val " + f1.properties[i];
        out += line + "\n";
        err += "log E: " + line + "\n";
    }
    EXPECT_EQ(out, result.out);
    EXPECT_EQ(err + kExiting, result.err);
    // The checks above are EXPECTs, which do not leave the function, so the temporary file is
    // removed even when one of them fails.
    unlink(blocker);
}
