/*
 * Exercises the kit's OS layer through its public calls: lists, heap, log, semaphores, mutex,
 * threads, timers and file storage. Pure data calls are compared with exact results, while the
 * threaded and timed ones are observed through atomics, polling loops and short sleeps. List tests
 * share a fixture that empties the list before releasing it, since releasing a list also releases
 * the elements still in it. Storage tests get a temporary directory tree, which the storage
 * functions find through an environment variable that the fixture sets before the test body runs.
 * Log tests capture the emitted lines in a scoped object and then inspect them.
 */
#include <ak/ak_os.h>
#include "ClientInternal.h"
#include "OSSemaphoreInternal.h"

#include <logcapture/LogCapture.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// Debug lines are part of what the kit promises; let them through in this binary.
const int kLogAll = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);

// ---- Lists ------------------------------------------------------------------------------

char A[] = "A", B[] = "B", C[] = "C";

struct AkVelaListFixture : ::testing::Test {
    OSList_t list = OSList_Init();
    ~AkVelaListFixture() override {
        // The fixture's elements are static strings: unlink them instead of freeing them.
        while (OSList_Remove(list) != nullptr) {
        }
        // The loop above has to finish first: Deinit releases remaining elements as heap blocks,
        // and these are static arrays. It ends at the first null result, so tests on this fixture
        // put no null element in the list.
        OSList_Deinit(list);
    }
    void fill() {
        ASSERT_EQ(OSList_Add(list, A), 1);
        ASSERT_EQ(OSList_Add(list, B), 1);
        ASSERT_EQ(OSList_Add(list, C), 1);
    }
};

// Rule callback: the context stored in the rule comes first, the list element second, and a
// nonzero result means a match.
int equalsText(void* context, void* data) {
    return std::strcmp(static_cast<const char*>(context), static_cast<const char*>(data)) == 0;
}

TEST_F(AkVelaListFixture, EmptyListAndNullHandleGiveNothing) {
    OSList_rule_t firstB{equalsText, B};
    // An empty list and a null handle must answer alike, so both go through the same checks.
    for (OSList_t l : {list, OSList_t(nullptr)}) {
        EXPECT_EQ(OSList_Get(l), nullptr);
        EXPECT_EQ(OSList_Remove(l), nullptr);
        EXPECT_EQ(OSList_GetWithRule(l, nullptr), nullptr);
        EXPECT_EQ(OSList_GetWithRule(l, &firstB), nullptr);
        EXPECT_EQ(OSList_RemoveWithRule(l, nullptr), nullptr);
        EXPECT_EQ(OSList_GetWithIndex(l, 0), nullptr);
        EXPECT_EQ(OSList_Iterate(l, nullptr, nullptr), 0);
    }
    EXPECT_EQ(OSList_Add(nullptr, A), 0);
    OSList_RemoveAll(nullptr);
    OSList_Deinit(nullptr);
}

TEST_F(AkVelaListFixture, KeepsInsertionOrder) {
    fill();
    EXPECT_EQ(OSList_Get(list), A);
    EXPECT_EQ(OSList_Remove(list), A);
    EXPECT_EQ(OSList_Remove(list), B);
    // Appending after a partial removal must still go to the tail: the list is C here and becomes
    // C, A.
    ASSERT_EQ(OSList_Add(list, A), 1);
    EXPECT_EQ(OSList_Remove(list), C);
    EXPECT_EQ(OSList_Remove(list), A);
    EXPECT_EQ(OSList_Remove(list), nullptr);
}

// The index is reduced to its low byte before the lookup: 256 becomes 0 and finds A, 257 becomes 1
// and finds B, 0x10002 becomes 2 and finds C. 255 stays 255, which is past the end of three
// elements and gives null.
TEST_F(AkVelaListFixture, IndexCountsLowEightBits) {
    fill();
    const struct {
        uint32_t index;
        const char* expected;
    } cases[] = {{0, A}, {1, B}, {2, C}, {3, nullptr}, {255, nullptr},
                 {256, A}, {257, B}, {0x10002, C}};
    for (const auto& c : cases)
        EXPECT_EQ(OSList_GetWithIndex(list, c.index), c.expected) << "index " << c.index;
}

TEST_F(AkVelaListFixture, RulesMatchFirstInOrder) {
    fill();
    // The list is now A, B, C, B with the same pointer twice, so only the order left after a
    // removal shows which B went: A, C, B means the first one.
    ASSERT_EQ(OSList_Add(list, B), 1);
    OSList_rule_t byB{equalsText, B};
    OSList_rule_t noFunction{nullptr, B};
    // A null rule matches the first element, whereas a rule whose function is null matches
    // nothing.
    EXPECT_EQ(OSList_GetWithRule(list, nullptr), A);
    EXPECT_EQ(OSList_GetWithRule(list, &noFunction), nullptr);
    EXPECT_EQ(OSList_RemoveWithRule(list, &noFunction), nullptr);
    // The first B goes; the rest keep their order around the gap.
    EXPECT_EQ(OSList_RemoveWithRule(list, &byB), B);
    EXPECT_EQ(OSList_GetWithIndex(list, 0), A);
    EXPECT_EQ(OSList_GetWithIndex(list, 1), C);
    EXPECT_EQ(OSList_GetWithIndex(list, 2), B);
    EXPECT_EQ(OSList_RemoveWithRule(list, &byB), B);
    EXPECT_EQ(OSList_RemoveWithRule(list, &byB), nullptr);
    // Removing the last element must leave a list that still appends at its end.
    ASSERT_EQ(OSList_Add(list, B), 1);
    // The list was down to A, C, so the new B lands at index 2 only if the tail was moved back to
    // C when the last B was unlinked.
    EXPECT_EQ(OSList_GetWithIndex(list, 2), B);
}

TEST_F(AkVelaListFixture, IterateVisitsSlotsInOrder) {
    fill();
    struct Seen {
        std::vector<std::pair<uint8_t, void*>> calls;
    } seen;
    // The lambda captures nothing so that it converts to a plain function pointer; its state
    // travels through the context argument instead.
    uint8_t n = OSList_Iterate(
        list,
        [](void** slot, uint8_t index, void* context) {
            // Recorded before the slot is overwritten, so the second call is expected to show B
            // although the list holds C there afterwards.
            static_cast<Seen*>(context)->calls.push_back({index, *slot});
            if (*slot == B) *slot = C;  // the slot is the list's own storage
        },
        &seen);
    EXPECT_EQ(n, 3);
    ASSERT_EQ(seen.calls.size(), 3u);
    EXPECT_EQ(seen.calls[0], std::make_pair(uint8_t(0), static_cast<void*>(A)));
    EXPECT_EQ(seen.calls[1], std::make_pair(uint8_t(1), static_cast<void*>(B)));
    EXPECT_EQ(seen.calls[2], std::make_pair(uint8_t(2), static_cast<void*>(C)));
    EXPECT_EQ(OSList_GetWithIndex(list, 1), C);
}

// Starting from a, null, c, RemoveAll releases a, unlinks the null and stops there, which leaves c
// as the single element. Elements come from OSHeap_Malloc because the list releases them itself.
TEST(AkVelaOSList, RemoveAllStopsAtNullElement) {
    OSList_t list = OSList_Init();
    ASSERT_NE(list, nullptr);
    char* a = static_cast<char*>(OSHeap_Malloc(4));
    char* c = static_cast<char*>(OSHeap_Malloc(4));
    ASSERT_EQ(OSList_Add(list, a), 1);
    ASSERT_EQ(OSList_Add(list, nullptr), 1);
    ASSERT_EQ(OSList_Add(list, c), 1);
    OSList_RemoveAll(list);
    EXPECT_EQ(OSList_Get(list), c);
    EXPECT_EQ(OSList_Iterate(list, nullptr, nullptr), 1);
    // Deinit then releases what RemoveAll left (the sanitizer build reports any leak).
    ASSERT_EQ(OSList_Add(list, nullptr), 1);
    // The list is now c, null, block. Deinit has to get past the null to release the last block,
    // unlike RemoveAll.
    ASSERT_EQ(OSList_Add(list, OSHeap_Malloc(8)), 1);
    OSList_Deinit(list);
}

// The count is returned in eight bits, so 260 elements give 260 - 256 = 4. The one static item is
// added repeatedly, and the list is drained before Deinit because that item is not a heap block.
TEST(AkVelaOSList, IterateCountWrapsAtEightBits) {
    OSList_t list = OSList_Init();
    static char item;
    for (int i = 0; i < 260; ++i) ASSERT_EQ(OSList_Add(list, &item), 1);
    EXPECT_EQ(OSList_Iterate(list, nullptr, nullptr), 4);
    while (OSList_Remove(list) != nullptr) {
    }
    OSList_Deinit(list);
}

TEST(AkVelaOSHeap, ZeroSizeAndNull) {
    EXPECT_EQ(OSHeap_Malloc(0), nullptr);
    EXPECT_EQ(OSHeap_Free(nullptr), nullptr);
    void* p = OSHeap_Malloc(16);
    ASSERT_NE(p, nullptr);
    // Free returns null for a live block as well as for null.
    EXPECT_EQ(OSHeap_Free(p), nullptr);
}

// ---- Log --------------------------------------------------------------------------------

TEST(AkVelaOSLog, PrioritiesAndCutAt255) {
    kiro::testing::LogCapture log;
    const std::string longText(300, 'x');
    OSLog_Error("e %d", 1);
    OSLog_Info("%s", longText.c_str());
    OSLog_Debug("d %s", "two");
    EXPECT_TRUE(log.contains("KIRONative", "e 1", ANDROID_LOG_ERROR)) << log.dump();
    EXPECT_TRUE(log.contains("KIRONative", std::string(255, 'x'), ANDROID_LOG_INFO));
    EXPECT_TRUE(log.contains("KIRONative", "d two", ANDROID_LOG_DEBUG));
}

// A fixed line written without the formatter reads exactly as the formatter would write it,
// at any length around the cut.
TEST(AkVelaOSLog, FixedTextReadsAsFormatted) {
    using Writer = void (*)(const char*, ...);
    const struct {
        int priority;
        Writer formatted;
    } priorities[] = {{ANDROID_LOG_ERROR, OSLog_Error},
                      {ANDROID_LOG_INFO, OSLog_Info},
                      {ANDROID_LOG_DEBUG, OSLog_Debug}};
    // The lengths straddle the cut: 254 and 255 pass whole, 256 and 300 come out as 255. Length 0
    // must still produce one line.
    const size_t lengths[] = {0, 1, 29, 254, 255, 256, 300};
    for (const auto& p : priorities) {
        for (size_t length : lengths) {
            std::string text(length, 'k');
            // If the fixed writer treated its text as a format, the leading percent sign would be
            // interpreted and the two captured lines would differ.
            if (length > 0) text[0] = '%';  // no format: a percent sign is text here
            std::vector<kiro::testing::LogLine> formatted;
            std::vector<kiro::testing::LogLine> fixed;
            {
                // Each writer gets its own capture in its own scope, so the first capture has
                // ended before the second one starts and their lines cannot mix.
                kiro::testing::LogCapture log;
                p.formatted("%s", text.c_str());
                formatted = log.lines();
            }
            {
                kiro::testing::LogCapture log;
                akvela::logText(p.priority, text.c_str());
                fixed = log.lines();
            }
            SCOPED_TRACE("priority " + std::to_string(p.priority) + ", length " +
                         std::to_string(length));
            // These must be fatal assertions, since the checks below index the first line of both
            // vectors.
            ASSERT_EQ(formatted.size(), 1u);
            ASSERT_EQ(fixed.size(), 1u);
            EXPECT_EQ(fixed[0].priority, formatted[0].priority);
            EXPECT_EQ(fixed[0].tag, formatted[0].tag);
            EXPECT_EQ(fixed[0].text, formatted[0].text);
            EXPECT_EQ(fixed[0].text.size(), std::min<size_t>(length, 255));
        }
    }
}

// ---- Semaphores, framework mutex, threads -------------------------------------------------

TEST(AkVelaOSSemaphore, CountsAndIgnoresNull) {
    // The initial count of 2 lets two waits through at once; the third, in the thread, has to
    // block until the post.
    OSSemaphore_t* s = OSSemaphore_Init("unused", 2);
    ASSERT_NE(s, nullptr);
    OSSemaphore_Wait(s);
    OSSemaphore_Wait(s);
    std::atomic<bool> passed{false};
    std::thread waiter([&] {
        OSSemaphore_Wait(s);
        passed = true;
    });
    // Gives the waiter time to reach its wait, so that a flag still false means it is blocked
    // there. The post must come before the join, or the join would not return.
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_FALSE(passed);
    OSSemaphore_Post(s);
    waiter.join();
    EXPECT_TRUE(passed);
    OSSemaphore_Deinit(s);
    OSSemaphore_Post(nullptr);
    OSSemaphore_Wait(nullptr);
    OSSemaphore_Deinit(nullptr);
}

TEST(AkVelaOSSemaphore, TryWaitTakesOnlyWhatIsThere) {
    OSSemaphore_t* s = OSSemaphore_Init("unused", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(akvela::semaphoreTryWait(s));
    EXPECT_FALSE(akvela::semaphoreTryWait(s));
    // Two posts on a count of 0 must add up to 2, so exactly two further tries succeed.
    OSSemaphore_Post(s);
    OSSemaphore_Post(s);
    EXPECT_TRUE(akvela::semaphoreTryWait(s));
    EXPECT_TRUE(akvela::semaphoreTryWait(s));
    EXPECT_FALSE(akvela::semaphoreTryWait(s));
    OSSemaphore_Deinit(s);
    EXPECT_FALSE(akvela::semaphoreTryWait(nullptr));
}

// A waiter gives its CPU away for a moment only: behind a holder that keeps the mutex for long
// it sleeps instead of spinning through the whole wait.
TEST(AkVelaKIROKitMutex, LongWaitSleeps) {
    // Taken before the thread is started, which guarantees that the waiter meets a held mutex.
    KIROKit_Mutex_Acquire();
    std::atomic<bool> acquired{false};
    std::atomic<int64_t> cpuUs{-1};
    std::thread waiter([&] {
        KIROKit_Mutex_Acquire();
        acquired = true;
        timespec cpu{};
        // This clock measures the CPU time of the calling thread, so the waiter has to read it
        // itself, after its wait is over.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        cpuUs = int64_t(cpu.tv_sec) * 1000000 + cpu.tv_nsec / 1000;
        KIROKit_Mutex_Release();
    });
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_FALSE(acquired);
    KIROKit_Mutex_Release();
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_GE(cpuUs, 0);
    // The wait lasts about 300 ms of wall time. Spinning throughout could use close to 300000
    // microseconds of CPU, while a sleeping waiter stays far below the limit of 100000.
    EXPECT_LT(cpuUs, 100000) << "the waiter spun instead of sleeping";
}

TEST(AkVelaKIROKitMutex, SerialisesThreads) {
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                KIROKit_Mutex_Acquire();
                // fetch_add returns the previous value, so anything but 0 means another thread is
                // between acquire and release. The yield that follows widens the window in which
                // such an overlap would show.
                if (inside.fetch_add(1) != 0) ++overlaps;
                std::this_thread::yield();
                inside.fetch_sub(1);
                KIROKit_Mutex_Release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps, 0);
}

TEST(AkVelaOSThread, RunsDetached) {
    // Static because the thread is detached: nothing joins it, so it must not refer to locals of
    // this test.
    static std::atomic<int> ran{0};
    static int seven = 7;
    EXPECT_EQ(OSThread_Create(
                  [](void* arg) -> void* {
                      ran = *static_cast<int*>(arg);
                      return nullptr;
                  },
                  &seven),
              1);
    // Polls for up to about one second (500 times 2 ms) and leaves as soon as the thread has
    // stored its value.
    for (int i = 0; i < 500 && ran == 0; ++i) std::this_thread::sleep_for(milliseconds(2));
    EXPECT_EQ(ran, 7);
    EXPECT_EQ(OSThread_Create(nullptr, nullptr), 0);
}

// ---- Timers -----------------------------------------------------------------------------

struct TickCounter {
    // Passed to a timer as its context, so the object has to outlive the timer; the tests deinit
    // the timer before the counter goes out of scope. The fields touched by ticks are atomic
    // because the test thread polls them meanwhile.
    std::atomic<int> ticks{0};
    steady_clock::time_point start = steady_clock::now();
    std::atomic<int64_t> firstMs{-1};
    static void onTick(void* context) {
        auto* self = static_cast<TickCounter*>(context);
        // Set before the tick is counted: a waiter that sees the tick reads the time at once.
        int64_t unset = -1;
        // Succeeds only while the field is still -1, so the first tick's time is kept and later
        // ticks leave it alone. The expected value is a local because a failed exchange overwrites
        // it.
        self->firstMs.compare_exchange_strong(
                unset, duration_cast<milliseconds>(steady_clock::now() - self->start).count());
        self->ticks.fetch_add(1);
    }
    // Returns true once at least n ticks have arrived, or false after the timeout; extra ticks
    // count as success.
    bool waitFor(int n, int timeoutMs) {
        auto end = steady_clock::now() + milliseconds(timeoutMs);
        while (ticks < n && steady_clock::now() < end) std::this_thread::sleep_for(milliseconds(2));
        return ticks >= n;
    }
};

TEST(AkVelaOSTime, PeriodicUntilDeinit) {
    TickCounter counter;
    OSTimer_t timer{};
    ASSERT_EQ(KIROKit_Timer_Init(&timer, &counter, TickCounter::onTick, 20), 1);
    ASSERT_TRUE(counter.waitFor(3, 5000));
    // The start time is taken before the timer is armed, so the first tick should come no earlier
    // than the 20 ms period; 5 ms are allowed for clock differences.
    EXPECT_GE(counter.firstMs, 15);
    KIROKit_Timer_Deinit(&timer);
    EXPECT_EQ(timer.callback, nullptr);
    EXPECT_EQ(timer.context, nullptr);
    // Lets a tick already under way finish before the count is sampled. The next 100 ms would hold
    // about five more periods if the timer were still running.
    std::this_thread::sleep_for(milliseconds(60));
    int after = counter.ticks;
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(counter.ticks, after);
}

// A delay above a second checks the split into seconds and nanoseconds.
TEST(AkVelaOSTime, OneShotFiresOnceAfterDelay) {
    for (uint32_t delay : {30u, 1250u}) {
        TickCounter counter;
        OSTimer_t timer{};
        // The lower-level init takes no callback arguments, so both fields must be filled in
        // before it is called.
        timer.callback = TickCounter::onTick;
        timer.context = &counter;
        ASSERT_EQ(OSTime_TimerInitOneShot(&timer, delay), 1);
        ASSERT_TRUE(counter.waitFor(1, 10000)) << delay;
        EXPECT_GE(counter.firstMs, int64_t(delay) - 5) << delay;
        // For the 30 ms delay this waits 15 + 50 = 65 ms, long enough for two more ticks if the
        // timer repeated.
        std::this_thread::sleep_for(milliseconds(delay / 2 + 50));
        EXPECT_EQ(counter.ticks, 1) << delay;
        OSTime_TimerDeinit(&timer);
    }
}

TEST(AkVelaOSTime, NullTimersAndStubs) {
    kiro::testing::LogCapture log;
    EXPECT_EQ(OSTime_TimerInit(nullptr, 10), 0);
    EXPECT_EQ(OSTime_TimerInitOneShot(nullptr, 10), 0);
    EXPECT_EQ(KIROKit_Timer_Init(nullptr, nullptr, TickCounter::onTick, 10), 0);
    OSTime_TimerDeinit(nullptr);
    KIROKit_Timer_Deinit(nullptr);
    OSTimer_t timer{};
    // These four return 0 even for a valid timer object.
    EXPECT_EQ(OSTime_TimerNew(&timer, 10), 0);
    EXPECT_EQ(OSTime_TimerStart(&timer), 0);
    EXPECT_EQ(OSTime_TimerStop(&timer), 0);
    EXPECT_EQ(OSTime_TimerDelete(&timer), 0);
    // Rejecting a null timer is silent: the failure line must not appear in the log.
    EXPECT_EQ(log.count("KIRONative", "Timer Init Failed"), 0u);
}

// ---- Storage ----------------------------------------------------------------------------
// These run against the test build of the storage functions, whose fixed paths live below
// AKVELA_TEST_STORAGE_ROOT.

struct AkVelaStorageFixture : ::testing::Test {
    std::string root;
    std::string dir;
    std::string mainFile;
    std::string backupFile;
    AkVelaStorageFixture() {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/akvela-storage-XXXXXX";
        root = mkdtemp(pattern);
        dir = root + "/data/misc/kiro";
        mainFile = dir + "/kiro.bin";
        backupFile = dir + "/kiro_bak.bin";
        // The last argument makes it overwrite an existing value, so a later test's root replaces
        // the previous one.
        setenv("AKVELA_TEST_STORAGE_ROOT", root.c_str(), 1);
        std::string sub = root;
        // mkdir creates one level at a time, so the path is built from the root downwards.
        for (const char* part : {"/data", "/misc", "/kiro"}) {
            sub += part;
            mkdir(sub.c_str(), 0700);
        }
    }
    ~AkVelaStorageFixture() override {
        std::string cmd = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Opening truncates an existing file, so each call replaces the contents. The temporary stream
    // closes at the end of the statement, which puts the bytes in the file before the next storage
    // call.
    void writeFile(const std::string& path, size_t n, char fill = 'k') {
        std::ofstream(path, std::ios::binary) << std::string(n, fill);
    }
    // A file that cannot be opened reads as an empty string.
    std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(AkVelaStorageFixture, LoadAndSize) {
    uint8_t buffer[32];
    OSStorage_Init();
    EXPECT_EQ(OSStorage_GetSize(), 0);
    EXPECT_EQ(OSStorage_Load(buffer, 10), 0);
    const struct {
        size_t fileSize;
        uint16_t length;
        uint16_t loaded;
    } cases[] = {{4, 10, 4}, {20, 10, 10}, {10, 10, 10}, {0, 10, 0}, {7, 0, 0}};
    for (const auto& c : cases) {
        writeFile(mainFile, c.fileSize);
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_EQ(OSStorage_GetSize(), c.fileSize);
        EXPECT_EQ(OSStorage_Load(buffer, c.length), c.loaded) << c.fileSize << "/" << c.length;
        // The buffer was zeroed and the file holds only 'k', so a byte stored too far would be
        // nonzero. The highest index used is 10, well inside the 32 bytes.
        EXPECT_EQ(buffer[c.loaded], 0) << "no byte past the count is stored";
    }
    writeFile(mainFile, 70000);
    // The size is reported in sixteen bits: 70000 - 65536 = 4464.
    EXPECT_EQ(OSStorage_GetSize(), uint16_t(70000));
}

TEST_F(AkVelaStorageFixture, SaveReplacesMainAndResetRemovesIt) {
    const uint8_t first[] = {1, 2, 3, 4, 5};
    const uint8_t second[] = {9, 8};
    EXPECT_EQ(OSStorage_Save(first, sizeof first), 1);
    EXPECT_EQ(readFile(mainFile), std::string("\1\2\3\4\5"));
    EXPECT_EQ(access(backupFile.c_str(), F_OK), -1) << "the backup was renamed into place";
    EXPECT_EQ(OSStorage_Save(second, sizeof second), 1);
    uint8_t buffer[8] = {};
    // The second save is shorter than the first, so a count of 2 shows that no tail of the old
    // five bytes survived.
    EXPECT_EQ(OSStorage_Load(buffer, sizeof buffer), 2);
    EXPECT_EQ(buffer[0], 9);
    // Reset reports success as 0, the reverse of Save, and gives a nonzero result when there is no
    // main file to remove.
    EXPECT_EQ(OSStorage_Reset(), 0);
    EXPECT_EQ(OSStorage_GetSize(), 0);
    EXPECT_NE(OSStorage_Reset(), 0);
}

// Each way a save can fail must report 0 and leave the old main file as it was.
TEST_F(AkVelaStorageFixture, FailedSaveReportsZeroAndKeepsMain) {
    const uint8_t data[] = {7, 7, 7};
    const struct Case {
        const char* what;
        bool mainIsDirectory;
        void (*prepare)(AkVelaStorageFixture&);
    } cases[] = {
        {"backup cannot be opened", false,
         [](AkVelaStorageFixture& f) { ASSERT_EQ(mkdir(f.backupFile.c_str(), 0700), 0); }},
        // Writes to /dev/full fail only once the stdio buffer is flushed.
        {"write fails at flush", false,
         [](AkVelaStorageFixture& f) { ASSERT_EQ(symlink("/dev/full", f.backupFile.c_str()), 0); }},
        {"rename fails", true,
         [](AkVelaStorageFixture& f) {
             ASSERT_EQ(unlink(f.mainFile.c_str()), 0);
             ASSERT_EQ(mkdir(f.mainFile.c_str(), 0700), 0);
             // A file cannot be renamed over a directory. The file inside also serves as the
             // evidence that the old main path was left untouched.
             f.writeFile(f.mainFile + "/occupied", 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The star stands outside the quotes so that the shell expands it. This clears the
        // previous case's files and links but keeps the directory itself.
        ASSERT_EQ(std::system(("rm -rf '" + dir + "'/*").c_str()), 0);
        writeFile(mainFile, 4, 'o');
        c.prepare(*this);
        EXPECT_EQ(OSStorage_Save(data, sizeof data), 0);
        if (c.mainIsDirectory) {
            EXPECT_EQ(readFile(mainFile + "/occupied"), "k");
        } else {
            EXPECT_EQ(readFile(mainFile), "oooo");
        }
    }
}

} // namespace
