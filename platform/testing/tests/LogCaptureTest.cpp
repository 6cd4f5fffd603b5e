/*
 * Logs from the test's own thread and from a second one, then checks what LogCapture kept and that
 * clear empties it.
 */
#include <logcapture/LogCapture.h>

#include <android/log.h>
#include <gtest/gtest.h>

#include <thread>

using kiro::testing::LogCapture;

TEST(LogCaptureTest, RecordsPriorityTagAndFormattedText) {
    LogCapture capture;
    __android_log_print(ANDROID_LOG_WARN, "Tag", "value=%d", 7);
    __android_log_print(ANDROID_LOG_VERBOSE, "Tag", "verbose too");
    // Joining first means the line is already recorded, so the waitFor below returns without
    // waiting.
    std::thread([] { __android_log_print(ANDROID_LOG_ERROR, "Other", "from a thread"); }).join();

    EXPECT_TRUE(capture.contains("Tag", "value=7", ANDROID_LOG_WARN));
    EXPECT_FALSE(capture.contains("Tag", "value=7", ANDROID_LOG_ERROR));
    EXPECT_TRUE(capture.contains("Tag", "verbose too", ANDROID_LOG_VERBOSE));
    EXPECT_TRUE(capture.waitFor("Other", "from a thread", 100));
    EXPECT_EQ(1u, capture.linesWithTag("Other").size());
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}
