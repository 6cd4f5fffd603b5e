// Text conversions between the UTF-16 of the wire and the UTF-8 of the managers' callers.
#pragma once

#include <string>

#include <utils/String16.h>
#include <utils/String8.h>

namespace com {
namespace talvane {
namespace quillet {
namespace managers {

// UTF-8 of the text, cut at its first NUL: a peer may send embedded NULs, and callers treat the
// result as a C string.
inline std::string toUtf8(const android::String16& text) {
    android::String8 utf8(text);
    return std::string(utf8.string());
}

inline android::String16 toUtf16(const std::string& text) {
    return android::String16(text.c_str(), text.size());
}

} // namespace managers
} // namespace quillet
} // namespace talvane
} // namespace com
