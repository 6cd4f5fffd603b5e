/*
 * Keeps each property as one file, with nothing cached in memory, so a value set by one process is
 * what the next read in another finds. Setting, getting and listing all locate the directory
 * through storeDir and screen names with validKey. Only property_set creates the directory; the
 * readers take a missing one to mean that nothing is set.
 */
#include <cutils/properties.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keys become file names inside the store, so only a conservative character set is accepted;
// a key can never hold '/' and never starts with '.', so it cannot name ".." or a hidden
// temporary file.
bool validKey(const char* key) {
    if (key == nullptr) return false;
    size_t length = std::strlen(key);
    // The NUL counts towards the limit, so 31 characters is the longest key:
    // "sys.tlvn_bsp_diag.emmc.part_num" just fits.
    if (length == 0 || length >= PROPERTY_KEY_MAX || key[0] == '.') return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-' || c == ':' || c == '@';
        if (!ok) return false;
    }
    return true;
}

// Reads the environment on every call, so a change to the variable takes effect at once; an empty
// variable counts as unset.
std::string storeDir() {
    const char* dir = std::getenv("ANDROID_PROPERTY_DIR");
    if (dir != nullptr && dir[0] != '\0') return dir;
    return "/tmp/properties-" + std::to_string(getuid());
}

int ensureStore(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
    // EEXIST is also what mkdir reports when a plain file has that name, so the type still has to
    // be checked.
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return -errno;
    return S_ISDIR(st.st_mode) ? 0 : -ENOTDIR;
}

// write may take fewer bytes than asked, so this continues from where it stopped. Size 0 succeeds
// without a write, which is how an empty value becomes an empty file.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads at most PROPERTY_VALUE_MAX - 1 bytes; a longer file was not written by us.
bool readValue(const std::string& path, char* out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // One byte larger than the longest value, so an oversized file shows itself: 91 bytes end at
    // end of file and pass, while 92 fill the buffer and are refused below.
    char buffer[PROPERTY_VALUE_MAX];
    ssize_t total = 0;
    for (;;) {
        ssize_t n = read(fd, buffer + total, sizeof(buffer) - static_cast<size_t>(total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += n;
        if (total == static_cast<ssize_t>(sizeof(buffer))) break;
    }
    close(fd);
    if (total >= PROPERTY_VALUE_MAX) return false;
    // out is first touched here, after the last check that can fail.
    std::memcpy(out, buffer, static_cast<size_t>(total));
    out[total] = '\0';
    return true;
}

} // namespace

extern "C" int property_set(const char* key, const char* value) {
    if (!validKey(key) || value == nullptr) return -EINVAL;
    size_t length = std::strlen(value);
    if (length >= PROPERTY_VALUE_MAX || std::memchr(value, '\n', length) != nullptr) return -EINVAL;

    // The arguments are checked before this point, so a refused call does not even create the
    // directory.
    const std::string dir = storeDir();
    if (int rc = ensureStore(dir); rc != 0) return rc;

    // Write a private temporary file and rename it over the key: readers see the old value or
    // the new one, never a mix, and a crash leaves at most a stray temporary file behind.
    std::string tmp = dir + "/.tmp." + key + "." + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -errno;
    bool ok = writeAll(fd, value, length) && fsync(fd) == 0;
    // Saved now because close and unlink may overwrite errno.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), (dir + "/" + key).c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        // A write that returns 0 sets no errno, so EIO keeps the result from looking like success.
        return -(err != 0 ? err : EIO);
    }
    return 0;
}

extern "C" int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return 0;
    if (validKey(key) && readValue(storeDir() + "/" + key, value))
        return static_cast<int>(std::strlen(value));
    // Reached for an invalid key as well as an unset one. A stored empty value returned above with
    // length 0 and does not get the default.
    const char* fallback = default_value != nullptr ? default_value : "";
    size_t length = std::min(std::strlen(fallback), static_cast<size_t>(PROPERTY_VALUE_MAX - 1));
    std::memcpy(value, fallback, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

extern "C" int property_list(void (*fn)(const char*, const char*, void*), void* cookie) {
    if (fn == nullptr) return -EINVAL;
    const std::string dir = storeDir();
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return errno == ENOENT ? 0 : -errno;
    // Names are gathered and the directory closed before fn runs, so fn may itself set properties
    // without disturbing the scan.
    std::vector<std::string> keys;
    while (dirent* entry = readdir(d))
        if (validKey(entry->d_name)) keys.emplace_back(entry->d_name);
    closedir(d);
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys) {
        char value[PROPERTY_VALUE_MAX];
        // A key that can no longer be read is skipped. The pointers given to fn last only for that
        // call.
        if (readValue(dir + "/" + key, value)) fn(key.c_str(), value, cookie);
    }
    return 0;
}
