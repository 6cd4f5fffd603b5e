// String8 as the device has it: string() (no c_str()), size(), length(), bytes().
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

#include <utils/Errors.h>
#include <utils/String16.h>

namespace android {

// Declares a byte string held through one pointer, built from char, UTF-16 or UTF-32 text or from
// a printf-style format. Most constructors are explicit, yet the object converts to const char* by
// itself, so the overloads taking const char* decide whether text or addresses are compared.
// Direct writes go through lockBuffer and must end with one of the unlockBuffer calls before the
// string is used again.
class String8 {
public:
    String8();
    String8(const String8& o);
    explicit String8(const char* o);
    explicit String8(const char* o, size_t numChars);
    explicit String8(const String16& o);
    explicit String8(const char16_t* o);
    explicit String8(const char16_t* o, size_t numChars);
    explicit String8(const char32_t* o);
    explicit String8(const char32_t* o, size_t numChars);
    ~String8();

    // Returns an empty string and does not test for one: if (s.empty()) compiles through the
    // conversion to const char* and tests a pointer. The test is isEmpty().
    static const String8 empty();
    static String8 format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static String8 formatV(const char* fmt, va_list args);

    const char* string() const;
    // size(), bytes() and length() all count bytes, so one two-byte UTF-8 character counts as 2.
    size_t size() const;
    size_t bytes() const;
    bool isEmpty() const;
    size_t length() const;

    void clear();
    void setTo(const String8& other);
    status_t setTo(const char* other);
    status_t setTo(const char* other, size_t numChars);
    status_t setTo(const char16_t* other, size_t numChars);
    status_t setTo(const char32_t* other, size_t length);
    status_t append(const String8& other);
    status_t append(const char* other);
    status_t append(const char* other, size_t numChars);
    // The implicit this is argument 1 for the attribute, hence 2 and 3 here but 1 and 2 on the
    // static format().
    status_t appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    status_t appendFormatV(const char* fmt, va_list args);

    String8& operator=(const String8& other);
    // Needed for s = "text", because the constructor from const char* is explicit.
    String8& operator=(const char* other);
    String8& operator+=(const String8& other);
    String8 operator+(const String8& other) const;
    String8& operator+=(const char* other);
    String8 operator+(const char* other) const;

    int compare(const String8& other) const;
    bool operator<(const String8& other) const;
    bool operator<=(const String8& other) const;
    bool operator==(const String8& other) const;
    bool operator!=(const String8& other) const;
    bool operator>=(const String8& other) const;
    bool operator>(const String8& other) const;
    bool operator<(const char* other) const;
    bool operator<=(const char* other) const;
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const;
    bool operator>=(const char* other) const;
    bool operator>(const char* other) const;

    operator const char*() const;

    char* lockBuffer(size_t size);
    // Finds the new length by looking for the NUL, so the writer must have placed one; the
    // overload below takes the length instead.
    void unlockBuffer();
    status_t unlockBuffer(size_t size);

    ssize_t find(const char* other, size_t start = 0) const;
    bool removeAll(const char* other);
    void toLower();
    void toLower(size_t start, size_t numChars);
    void toUpper();
    void toUpper(size_t start, size_t numChars);

private:
    const char* mString;
};

}  // namespace android
