/*
 * Checks the corvel_osal metrics logger and the cJSON functions that its library carries. The
 * metrics tests start a log capture, call corvelOsal_logMetrics and then search the captured lines
 * by tag and text. The JSON test takes a document through parsing, lookup, extension, printing and
 * release.
 */
#include "corvel_osal.h"

#include <cjson/cJSON.h>
#include <logcapture/LogCapture.h>

#include <gtest/gtest.h>

#include <android/log.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

TEST(CorvelOsalMetrics, RecordIsOneLineWithFieldsInOrder) {
    kiro::testing::LogCapture capture;
    // A null key drops its value too: "ignored" does not appear, and the field between ok and 0
    // stays empty.
    corvelOsal_logMetrics("pairing", "result", -42, "phone", "ok", nullptr, "ignored");
    // This number needs more than 32 bits, and the key and value are joined as attempt=3.
    corvelOsal_logMetrics("pairing", "duration", 1234567890123ll, "watch", "slow", "attempt", "3");
    // A key with a null value still shows, as flag=.
    corvelOsal_logMetrics("a", "b", 0, "c", "d", "flag", nullptr);
    EXPECT_TRUE(capture.contains("corvel_metrics",
                                 "corvel_metric|k3guimuk|0xi9/9/27798938|conn_corvel|pairing|result|-42|phone|ok||0|1",
                                 ANDROID_LOG_INFO))
        << capture.dump();
    EXPECT_TRUE(capture.contains(
        "corvel_metrics",
        "corvel_metric|k3guimuk|0xi9/9/27798938|conn_corvel|pairing|duration|1234567890123|watch|slow|attempt=3|0|1"))
        << capture.dump();
    EXPECT_TRUE(capture.contains("corvel_metrics", "corvel_metric|k3guimuk|0xi9/9/27798938|conn_corvel|a|b|0|c|d|flag=|0|1"))
        << capture.dump();
    EXPECT_EQ(3u, capture.linesWithTag("corvel_metrics").size());
}

TEST(CorvelOsalMetrics, MissingTextIsLoggedAndNothingEmitted) {
    kiro::testing::LogCapture capture;
    const char* t = "t";
    // Each row nulls one of the four required texts; the number and the optional pair stay valid,
    // so they cannot cause the refusal.
    const char* rows[][4] = {{nullptr, t, t, t}, {t, nullptr, t, t}, {t, t, nullptr, t}, {t, t, t, nullptr}};
    for (const auto& row : rows) {
        corvelOsal_logMetrics(row[0], row[1], 1, row[2], row[3], "x", "y");
    }
    EXPECT_EQ(0u, capture.linesWithTag("corvel_metrics").size());
    // The message is matched in two pieces, so the text between them is left open.
    EXPECT_EQ(4u, capture.countContaining("corvel_osal", "corvelOsal_logMetrics(L")) << capture.dump();
    EXPECT_EQ(4u, capture.countContaining("corvel_osal", "): corvelOsal_logMetrics: invalid parameters"));
}

// This test binary links lib_corvel_osal and not libcjson: the calls below only link because
// the layer carries the cJSON names, and they reach the system's cJSON through it.
TEST(CorvelOsalJson, CarriedCjsonParsesAndPrints) {
    Dl_info info;
    // dladdr names the loaded object that holds the address, and info may be read only when it
    // returns non-zero.
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&cJSON_Parse), &info));
    EXPECT_NE(nullptr, strstr(info.dli_fname, "lib_corvel_osal.so")) << info.dli_fname;
    EXPECT_STRNE("", cJSON_Version());

    cJSON* root = cJSON_Parse("{\"paired\":[{\"id\":7,\"name\":\"watch\"}],\"version\":2}");
    ASSERT_NE(nullptr, root);
    cJSON* paired = cJSON_GetObjectItemCaseSensitive(root, "paired");
    ASSERT_TRUE(cJSON_IsArray(paired));
    ASSERT_EQ(1, cJSON_GetArraySize(paired));
    cJSON* first = cJSON_GetArrayItem(paired, 0);
    EXPECT_EQ(7, cJSON_GetObjectItem(first, "id")->valueint);
    EXPECT_STREQ("watch", cJSON_GetStringValue(cJSON_GetObjectItem(first, "name")));
    ASSERT_NE(nullptr, cJSON_AddStringToObject(root, "owner", "me"));
    char* text = cJSON_PrintUnformatted(root);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("{\"paired\":[{\"id\":7,\"name\":\"watch\"}],\"version\":2,\"owner\":\"me\"}", text);
    cJSON_free(text);
    // Frees the whole tree, so paired and first, which point into it, must not be used afterwards.
    cJSON_Delete(root);

    EXPECT_EQ(nullptr, cJSON_Parse("{\"unterminated\":"));
    EXPECT_NE(nullptr, cJSON_GetErrorPtr());
}
