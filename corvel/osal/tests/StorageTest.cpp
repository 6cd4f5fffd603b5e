#include "corvel_osal.h"

#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The root that the test build of the storage module puts in front of "/data/misc/corvel".
std::string g_root;

} // namespace

extern "C" const char* corvelOsalTest_storageRoot(void) {
    return g_root.c_str();
}

namespace {

class CorvelOsalStorage : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvel_storage_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        g_root = pattern;
        dir_ = g_root + "/data/misc/corvel";
        file_ = dir_ + "/storage.json";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(g_root, ignored);
    }

    void makeDirectory() { fs::create_directories(dir_); }

    std::string readFile() {
        std::ifstream in(file_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    mode_t fileMode(const std::string& path) {
        struct stat info;
        EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
        return info.st_mode & 07777;
    }

    std::string dir_;
    std::string file_;
};

std::string patternOf(size_t size, char seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(seed + i % 251);
    }
    return data;
}

} // namespace

TEST_F(CorvelOsalStorage, InitWithoutDirectoryFailsAndCreatesNothing) {
    kiro::testing::LogCapture capture;
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_storageInit());
    EXPECT_FALSE(fs::exists(g_root + "/data"));
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "corvelOsal_storageInit(L")) << capture.dump();
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "): " + dir_ + " is not found")) << capture.dump();
}

TEST_F(CorvelOsalStorage, InitCreatesAnEmptyOwnerOnlyFileOnce) {
    makeDirectory();
    kiro::testing::LogCapture capture;
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_storageInit());
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "): " + file_ + " is not found. Creating storage file for fresh device"))
        << capture.dump();
    EXPECT_EQ(0600u, fileMode(file_));
    EXPECT_EQ(0u, fs::file_size(file_));
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_storageInit());
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "Creating storage file"));

    char buffer[8];
    EXPECT_EQ(0u, corvelOsal_storageSize());
    EXPECT_EQ(0u, corvelOsal_storageLoad(buffer, sizeof(buffer)));
    EXPECT_EQ(0u, capture.countContaining("corvel_osal", "failed")) << capture.dump();
}

TEST_F(CorvelOsalStorage, SaveLoadAndSizeAtTheLimits) {
    makeDirectory();
    const struct {
        uint32_t size;
        uint32_t buffer;
        uint32_t loaded;
        const char* message;
    } cases[] = {
        {1, 1, 1, nullptr},
        {100, 100, 100, nullptr},
        {100, 4096, 100, nullptr},
        {100, 99, 0, "buffer size is smaller than file size. size = 99, file_size = 100"},
        {65535, 65535, 65535, nullptr},
        {65536, 70000, 0, "file size is larger than max. max = 65535, file_size = 65536"},
    };
    for (const auto& c : cases) {
        kiro::testing::LogCapture capture;
        const std::string data = patternOf(c.size, static_cast<char>(c.size));
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_storageSave(data.data(), c.size)) << c.size;
        EXPECT_EQ(data, readFile());
        EXPECT_EQ(0600u, fileMode(file_));
        EXPECT_EQ(c.size > 65535 ? 0u : c.size, corvelOsal_storageSize()) << c.size;
        std::vector<char> buffer(c.buffer, '\0');
        EXPECT_EQ(c.loaded, corvelOsal_storageLoad(buffer.data(), c.buffer)) << c.size;
        if (c.loaded != 0) {
            EXPECT_EQ(data, std::string(buffer.data(), c.loaded));
        }
        if (c.message != nullptr) {
            EXPECT_EQ(1u, capture.countContaining("corvel_osal", "corvelOsal_storageLoad(L")) << capture.dump();
            // A file over the limit is reported by the size query as well.
            EXPECT_EQ(c.size > 65535 ? 2u : 1u, capture.countContaining("corvel_osal", std::string("): ") + c.message))
                << capture.dump();
        } else {
            EXPECT_TRUE(capture.lines().empty()) << capture.dump();
        }
    }
    EXPECT_FALSE(fs::exists(file_ + ".tmp"));
}

TEST_F(CorvelOsalStorage, SaveTightensRightsOfOlderFiles) {
    makeDirectory();
    {
        std::ofstream(file_) << "old";
        std::ofstream(file_ + ".tmp") << "left by a killed save";
    }
    chmod(file_.c_str(), 0644);
    chmod((file_ + ".tmp").c_str(), 0666);
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_storageSave("new", 3));
    EXPECT_EQ("new", readFile());
    EXPECT_EQ(0600u, fileMode(file_));
    EXPECT_FALSE(fs::exists(file_ + ".tmp"));
}

TEST_F(CorvelOsalStorage, FailuresAreLoggedAndReported) {
    kiro::testing::LogCapture capture;
    char buffer[8];
    EXPECT_EQ(CORVEL_OSAL_ERR_NULL_POINTER, corvelOsal_storageSave(nullptr, 3));
    EXPECT_EQ(CORVEL_OSAL_ERR_INVALID_PARAM, corvelOsal_storageSave("abc", 0));
    EXPECT_EQ(0u, corvelOsal_storageLoad(nullptr, 8));
    EXPECT_EQ(0u, corvelOsal_storageLoad(buffer, 0));
    EXPECT_TRUE(capture.lines().empty()) << capture.dump();

    // No directory: nothing can be opened.
    EXPECT_EQ(CORVEL_OSAL_ERR_GENERAL, corvelOsal_storageSave("abc", 3));
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "corvelOsal_storageSave(L")) << capture.dump();
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "): open storage file failed. err = 2, path = " + file_ + ".tmp"));
    EXPECT_EQ(0u, corvelOsal_storageSize());
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "corvelOsal_storageSize(L")) << capture.dump();
    EXPECT_EQ(0u, corvelOsal_storageLoad(buffer, sizeof(buffer)));
    EXPECT_EQ(1u, capture.countContaining("corvel_osal", "corvelOsal_storageLoad(L")) << capture.dump();
    // The save's line names the temporary file, whose path begins with the file's.
    EXPECT_EQ(3u, capture.countContaining("corvel_osal", "): open storage file failed. err = 2, path = " + file_));
}

// A save killed at any point leaves the previous content or the new one, each whole: the file
// is never rewritten in place.
TEST_F(CorvelOsalStorage, KilledSaveLeavesOldOrNewContentWhole) {
    makeDirectory();
    constexpr size_t kSize = 4u << 20;
    const std::string oldData(kSize, 'A');
    const std::string newData = patternOf(kSize, 'B');
    int sawOld = 0;
    int sawNew = 0;
    int killedInside = 0;
    // Kill times spread from the start of a save to past its usual end, so rounds land in the
    // write, the sync and the rename alike. A save's time is measured anew each round: beside
    // other tests' disk work it can change tenfold from one save to the next, and a spread made
    // from a stale time can miss the save in every round. Rounds go on until one was killed
    // inside a save, up to a bound.
    for (int round = 0; round < 12 || (killedInside == 0 && round < 60); ++round) {
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_storageSave(oldData.data(), kSize));
        const auto saveTime = std::chrono::steady_clock::now() - started;
        int ready[2];
        ASSERT_EQ(0, pipe(ready));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            char go = 1;
            (void)!write(ready[1], &go, 1);
            corvelOsal_storageSave(newData.data(), kSize);
            _exit(0);
        }
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(1, read(ready[0], &go, 1));
        close(ready[0]);
        std::this_thread::sleep_for(saveTime * (round % 12) / 8);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));

        const std::string now = readFile();
        ASSERT_EQ(kSize, now.size()) << "round " << round;
        if (fs::exists(file_ + ".tmp")) {
            // Killed after the save had begun and before its rename: the file is untouched.
            ++killedInside;
            ASSERT_EQ(oldData, now) << "round " << round << ": the file changed before the rename";
        }
        if (now == oldData) {
            ++sawOld;
        } else {
            ASSERT_EQ(newData, now) << "round " << round << ": content mixed or cut";
            ++sawNew;
        }
    }
    // Kills spread over the save's usual time land inside it more than once; a save that wrote
    // the file in place would never leave its temporary file behind.
    EXPECT_GT(killedInside, 0) << "no round was killed inside a save, so none showed what it leaves";
    std::cout << "killed saves left the old content " << sawOld << " times (" << killedInside
              << " inside the save), the new " << sawNew << " times\n";
    // A save after a killed one still works and tidies up.
    ASSERT_EQ(CORVEL_OSAL_OK, corvelOsal_storageSave("after", 5));
    EXPECT_EQ("after", readFile());
    EXPECT_FALSE(fs::exists(file_ + ".tmp"));
}
