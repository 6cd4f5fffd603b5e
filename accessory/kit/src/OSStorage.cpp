#include <ak/ak_os.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kMainFile = "/data/misc/kiro/kiro.bin";
constexpr const char* kBackupFile = "/data/misc/kiro/kiro_bak.bin";

struct Path {
    char text[4096];
    const char* c_str() const { return text; }
};

#ifdef AK_STORAGE_TEST_ROOT_ENV
// Test-only build: the fixed paths live below a directory that the test names, and without
// one every path points nowhere, so a test can never reach the real /data.
Path storagePath(const char* path) {
    const char* root = std::getenv(AK_STORAGE_TEST_ROOT_ENV);
    Path p;
    std::snprintf(p.text, sizeof p.text, "%s%s",
                  root != nullptr ? root : "/nonexistent-akvela-test-root", path);
    return p;
}
#else
Path storagePath(const char* path) {
    Path p;
    std::snprintf(p.text, sizeof p.text, "%s", path);
    return p;
}
#endif

FILE* openMain() { return std::fopen(storagePath(kMainFile).c_str(), "r"); }

bool writeAll(FILE* file, const uint8_t* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        done += std::fwrite(data + done, 1, length - done, file);
        if (done == length) break;
        if (!std::ferror(file) || errno != EINTR) return false;
        std::clearerr(file);
    }
    // The bytes sit in the stdio buffer until flushed; syncing before that would make an
    // empty or partial file durable and report it as saved.
    while (std::fflush(file) != 0) {
        if (errno != EINTR) return false;
        std::clearerr(file);
    }
    int rc;
    do {
        rc = fsync(fileno(file));
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace

extern "C" void OSStorage_Init(void) {}

extern "C" int OSStorage_Reset(void) {
    return std::remove(storagePath(kMainFile).c_str());
}

extern "C" uint16_t OSStorage_GetSize(void) {
    FILE* file = openMain();
    if (file == nullptr) return 0;
    size_t total = 0;
    uint8_t chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) total += n;
    std::fclose(file);
    return static_cast<uint16_t>(total);
}

extern "C" uint16_t OSStorage_Load(uint8_t* buffer, uint16_t length) {
    if (buffer == nullptr && length != 0) return 0;
    FILE* file = openMain();
    if (file == nullptr) return 0;
    size_t n = std::fread(buffer, 1, length, file);
    std::fclose(file);
    return static_cast<uint16_t>(n);
}

extern "C" int OSStorage_Save(const uint8_t* data, uint16_t length) {
    if (data == nullptr && length != 0) return 0;
    const Path backup = storagePath(kBackupFile);
    FILE* file = std::fopen(backup.c_str(), "w");
    if (file == nullptr) return 0;
    bool written = writeAll(file, data, length);
    // A close can still report a deferred write error; either failure leaves the main file as
    // it was.
    if (std::fclose(file) != 0) written = false;
    if (!written) return 0;
    return std::rename(backup.c_str(), storagePath(kMainFile).c_str()) == 0 ? 1 : 0;
}
