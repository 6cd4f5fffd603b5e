/*
 * Keeps each property as a file named after its key, in a directory that must already exist.
 * property_set writes the file and property_get reads it back or falls back to the default; both
 * go through validKey and storeDir.
 */
#include <cutils/properties.h>

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

std::string storeDir() {
    const char* dir = std::getenv("ANDROID_PROPERTY_DIR");
    return dir && *dir ? dir : "/tmp/properties-" + std::to_string(getuid());
}

// Slashes and a leading dot are refused, so a key names a file directly inside the store
// directory.
bool validKey(const char* key) {
    if (!key || !*key || std::strlen(key) >= PROPERTY_KEY_MAX || key[0] == '.') return false;
    for (const char* c = key; *c; ++c) {
        if (!(std::isalnum(static_cast<unsigned char>(*c)) || *c == '.' || *c == '_' || *c == '-'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int property_set(const char* key, const char* value) {
    if (!validKey(key) || !value || std::strlen(value) >= PROPERTY_VALUE_MAX) return -1;
    std::string path = storeDir() + "/" + key;
    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return -1;
    bool ok = std::fputs(value, f) >= 0;
    // Closing flushes the buffer, so a full disk may show up only here.
    ok = std::fclose(f) == 0 && ok;
    // The rename swaps the file in whole, so a reader gets the old value or the new one.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) return -1;
    return 0;
}

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    value[0] = '\0';
    if (validKey(key)) {
        if (FILE* f = std::fopen((storeDir() + "/" + key).c_str(), "r")) {
            size_t n = std::fread(value, 1, PROPERTY_VALUE_MAX - 1, f);
            value[n] = '\0';
            std::fclose(f);
            return static_cast<int>(n);
        }
    }
    if (default_value) {
        std::snprintf(value, PROPERTY_VALUE_MAX, "%s", default_value);
    }
    return static_cast<int>(std::strlen(value));
}
