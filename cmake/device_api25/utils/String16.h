// String16 as the device has it: string() and size(), no c_str(), no std::string interplay.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <utils/Errors.h>

namespace android {

// Declares a string of char16_t units whose whole state is one pointer; the length is no member
// and comes from size(). String8 is only named here, since it appears just as a reference
// parameter, while String8.h includes this header in full and including it back would make a
// cycle.
class String8;

class String16 {
public:
    String16();
    String16(const String16& o);
    // The length comes before the start, the reverse of std::string's order, and swapped arguments
    // still compile: on "hello", len 3 and begin 2 select "llo".
    String16(const String16& o, size_t len, size_t begin = 0);
    explicit String16(const char16_t* o);
    explicit String16(const char16_t* o, size_t len);
    explicit String16(const String8& o);
    explicit String16(const char* o);
    explicit String16(const char* o, size_t len);
    ~String16();

    const char16_t* string() const;
    size_t size() const;

    void setTo(const String16& other);
    status_t setTo(const char16_t* other);
    status_t setTo(const char16_t* other, size_t len);
    status_t setTo(const String16& other, size_t len, size_t begin = 0);
    status_t append(const String16& other);
    status_t append(const char16_t* other, size_t len);

    String16& operator=(const String16& other);
    String16& operator+=(const String16& other);
    String16 operator+(const String16& other) const;

    status_t insert(size_t pos, const char16_t* chrs);
    status_t insert(size_t pos, const char16_t* chrs, size_t len);
    ssize_t findFirst(char16_t c) const;
    ssize_t findLast(char16_t c) const;
    bool startsWith(const String16& prefix) const;
    bool startsWith(const char16_t* prefix) const;
    bool contains(const char16_t* chrs) const;
    status_t makeLower();
    status_t replaceAll(char16_t replaceThis, char16_t withThis);
    // Keeps the given range and drops the rest: on "hello", remove(3, 1) leaves "ell".
    status_t remove(size_t len, size_t begin = 0);

    int compare(const String16& other) const;
    bool operator<(const String16& other) const;
    bool operator<=(const String16& other) const;
    bool operator==(const String16& other) const;
    bool operator!=(const String16& other) const;
    bool operator>=(const String16& other) const;
    bool operator>(const String16& other) const;
    // Without these overloads a comparison with a raw pointer would go through the conversion
    // operator below and compare addresses instead of text.
    bool operator<(const char16_t* other) const;
    bool operator<=(const char16_t* other) const;
    bool operator==(const char16_t* other) const;
    bool operator!=(const char16_t* other) const;
    bool operator>=(const char16_t* other) const;
    bool operator>(const char16_t* other) const;

    operator const char16_t*() const;

private:
    // Another field or a virtual method would change the object layout that callers share with the
    // device's library.
    const char16_t* mString;
};

}  // namespace android
