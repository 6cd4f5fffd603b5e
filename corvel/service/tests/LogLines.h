// Matching the layer's "function(Lline): text" log lines without pinning source lines.
#pragma once

#include <regex>
#include <string>

#include <logcapture/LogCapture.h>

namespace corvel {
namespace testing {

inline bool isLine(const kiro::testing::LogLine& line, const std::string& tag,
                   const std::string& function, const std::string& text) {
    if (line.tag != tag) return false;
    const std::string prefix = function + "(L";
    if (line.text.compare(0, prefix.size(), prefix) != 0) return false;
    static const std::regex lineNumber("^[0-9]+\\): ");
    std::smatch match;
    const std::string rest = line.text.substr(prefix.size());
    if (!std::regex_search(rest, match, lineNumber)) return false;
    return rest.substr(match.length()) == text;
}

// Lines with this tag, function and exact text (any priority when -1).
inline size_t countLines(const kiro::testing::LogCapture& log, const std::string& tag,
                         const std::string& function, const std::string& text,
                         int priority = -1) {
    size_t n = 0;
    for (const auto& line : log.lines()) {
        if (isLine(line, tag, function, text) && (priority < 0 || line.priority == priority)) ++n;
    }
    return n;
}

}  // namespace testing
}  // namespace corvel
