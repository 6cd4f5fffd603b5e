// Records what the process writes to the platform log, so tests can assert exact log lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kiro {
namespace testing {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// While an instance lives, every line logged by any thread of the process is recorded (and, when
// KIRO_LOG_ECHO is set in the environment, also written to stderr), at every priority. Only one instance may live at
// a time; the destructor puts the stderr logger back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<LogLine> linesWithTag(const std::string& tag) const;
    // Number of recorded lines with this tag and exactly this text (any priority when -1).
    size_t count(const std::string& tag, const std::string& text, int priority = -1) const;
    bool contains(const std::string& tag, const std::string& text, int priority = -1) const {
        return count(tag, text, priority) > 0;
    }
    // Number of lines with this tag whose text contains the fragment.
    size_t countContaining(const std::string& tag, const std::string& fragment) const;
    // Waits up to timeoutMs for a line with this tag and exact text; true when it came.
    bool waitFor(const std::string& tag, const std::string& text, int timeoutMs = 5000) const;
    void clear();
    // All lines as "P/tag: text", one per line, for failure messages.
    std::string dump() const;
};

} // namespace testing
} // namespace kiro
