/*
 * Collects log lines in one process-wide list. The LogCapture constructor installs record as the
 * platform's logger; record appends each line under the lock and then wakes waitFor. The other
 * queries work on a copy taken by lines(), so they hold no lock while comparing. The list belongs
 * to the process and not to the instance, so a new capture starts by clearing it.
 */
#include <logcapture/LogCapture.h>

#include <android/log.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kiro {
namespace testing {
namespace {

// lock guards lines; changed is signalled after each append.
struct Store {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<LogLine> lines;
    bool echo = false;
};

// Never destroyed: pool threads of the code under test may still log while statics unwind.
Store& store() {
    static Store* s = new Store;
    return *s;
}

void record(const struct __android_logger_data* data, const char* message) {
    Store& s = store();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.lines.push_back({data->priority, data->tag ? data->tag : "", message ? message : ""});
    }
    s.changed.notify_all();
    // Done after the lock is released, so a slow stderr does not hold up other logging threads or
    // readers.
    if (s.echo) __android_log_stderr_logger(data, message);
}

} // namespace

LogCapture::LogCapture() {
    // Set before the logger is installed, so record sees the final value from its first line.
    store().echo = std::getenv("KIRO_LOG_ECHO") != nullptr;
    clear();
    // Debug lines are part of what tests assert, so nothing is filtered while capturing.
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(record);
}

LogCapture::~LogCapture() {
    __android_log_set_logger(__android_log_stderr_logger);
}

std::vector<LogLine> LogCapture::lines() const {
    std::lock_guard<std::mutex> guard(store().lock);
    return store().lines;
}

std::vector<LogLine> LogCapture::linesWithTag(const std::string& tag) const {
    std::vector<LogLine> out;
    for (const auto& line : lines())
        if (line.tag == tag) out.push_back(line);
    return out;
}

size_t LogCapture::count(const std::string& tag, const std::string& text, int priority) const {
    size_t n = 0;
    for (const auto& line : lines())
        if (line.tag == tag && line.text == text && (priority < 0 || line.priority == priority)) ++n;
    return n;
}

size_t LogCapture::countContaining(const std::string& tag, const std::string& fragment) const {
    size_t n = 0;
    for (const auto& line : lines())
        if (line.tag == tag && line.text.find(fragment) != std::string::npos) ++n;
    return n;
}

bool LogCapture::waitFor(const std::string& tag, const std::string& text, int timeoutMs) const {
    Store& s = store();
    std::unique_lock<std::mutex> guard(s.lock);
    // The condition is tested before any waiting, so a line recorded earlier counts at once. It
    // runs with the lock held and must read s.lines directly: lines() would lock the same mutex
    // again.
    return s.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto& line : s.lines)
            if (line.tag == tag && line.text == text) return true;
        return false;
    });
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> guard(store().lock);
    store().lines.clear();
}

std::string LogCapture::dump() const {
    // Indexed by priority: ANDROID_LOG_WARN is 5 and gives 'W', so a line reads "W/Tag: value=7".
    // Values outside 0 to 7 print '?'.
    static const char kLetters[] = "??VDIWEF";
    std::string out;
    for (const auto& line : lines()) {
        char letter = line.priority >= 0 && line.priority < 8 ? kLetters[line.priority] : '?';
        out += letter;
        out += "/" + line.tag + ": " + line.text + "\n";
    }
    return out;
}

} // namespace testing
} // namespace kiro
