/*
 * Exercises the property functions, and the setprop and getprop programs, against a store private
 * to each test. The fixture points ANDROID_PROPERTY_DIR into a new temporary directory, and child
 * processes inherit that variable, so the programs and the test see the same files.
 */
#include <cutils/properties.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/props-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root_ = pattern;
        // Only the parent exists at this point; the first successful property_set has to create
        // the store itself.
        store_ = root_ + "/store";
        setenv("ANDROID_PROPERTY_DIR", store_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ANDROID_PROPERTY_DIR");
        fs::remove_all(root_);
    }
    std::string get(const char* key, const char* fallback = nullptr) {
        char value[PROPERTY_VALUE_MAX];
        int length = property_get(key, value, fallback);
        // Each read through this helper also checks that the returned length matches the copied
        // text.
        EXPECT_EQ(static_cast<size_t>(length), std::string(value).size());
        return value;
    }
    std::string root_, store_;
};

TEST_F(PropertiesTest, SetThenGetAndDefaults) {
    EXPECT_EQ("fallback", get("sys.missing", "fallback"));
    EXPECT_EQ("", get("sys.missing"));
    ASSERT_EQ(0, property_set("sys.tlvn_bsp_diag.emmc.part_num", "016G02"));
    EXPECT_EQ("016G02", get("sys.tlvn_bsp_diag.emmc.part_num", "fallback"));
    // Set to empty differs from unset: the fallback must not appear.
    ASSERT_EQ(0, property_set("sys.tlvn_bsp_diag.emmc.part_num", ""));
    EXPECT_EQ("", get("sys.tlvn_bsp_diag.emmc.part_num", "fallback"));

    struct stat st {};
    ASSERT_EQ(0, stat(store_.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
}

TEST_F(PropertiesTest, ValueLimit) {
    const std::string longest(PROPERTY_VALUE_MAX - 1, 'v');
    EXPECT_EQ(0, property_set("a.key", longest.c_str()));
    EXPECT_EQ(longest, get("a.key"));
    // 92 characters, one more than fits beside the terminating NUL.
    const std::string tooLong(PROPERTY_VALUE_MAX, 'v');
    EXPECT_EQ(-EINVAL, property_set("a.key", tooLong.c_str()));
    EXPECT_EQ(longest, get("a.key")) << "a refused value must leave the old one";
}

TEST_F(PropertiesTest, KeysThatCouldLeaveTheStoreAreRefused) {
    // The last entry has 34 characters and fails on length alone; its characters are all allowed.
    const char* bad[] = {"", "../escape", "a/b", "..", ".hidden", "with space", "new\nline",
                         "0123456789012345678901234567890123"};
    for (const char* key : bad) {
        EXPECT_GT(0, property_set(key, "x")) << "key '" << key << "'";
        EXPECT_EQ("dflt", get(key, "dflt")) << "key '" << key << "'";
    }
    EXPECT_GT(0, property_set(nullptr, "x"));
    EXPECT_GT(0, property_set("ok.key", nullptr));
    // This is where "../escape" would land if it were joined to the store path.
    EXPECT_FALSE(fs::exists(root_ + "/escape"));
    size_t files = 0;
    // Refused calls return before the store is created, so it may not exist, and iterating a
    // missing directory would throw.
    if (fs::exists(store_))
        for (auto& entry : fs::directory_iterator(store_)) (void)entry, ++files;
    EXPECT_EQ(0u, files);
}

TEST_F(PropertiesTest, ToolsShareTheStore) {
    auto run = [](const std::string& command) {
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        std::string out;
        char buffer[256];
        while (pipe && fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
        return out;
    };
    ASSERT_EQ(0, std::system((std::string(SETPROP_PATH) + " sys.tool.key 42").c_str()));
    EXPECT_EQ("42", get("sys.tool.key"));
    EXPECT_EQ("42\n", run(std::string(GETPROP_PATH) + " sys.tool.key"));
    ASSERT_EQ(0, property_set("sys.another", "b"));
    // Set second but listed first, because the listing is sorted by key.
    EXPECT_EQ("[sys.another]: [b]\n[sys.tool.key]: [42]\n", run(GETPROP_PATH));
    EXPECT_NE(0, std::system((std::string(SETPROP_PATH) + " ../x y 2>/dev/null").c_str()));
}
