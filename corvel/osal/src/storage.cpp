// The pairing core's one persistent file. It holds pairing secrets, so it is only ever
// readable by its owner, and it is replaced atomically so that a crash during a save never
// loses the pairings already stored.

#include "corvel_osal.h"
#include "osal_log.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef CORVEL_OSAL_STORAGE_TEST_ROOT
// Test-only builds keep the whole tree under a directory each test process chooses, so tests
// never touch the device's own storage.
extern "C" const char* corvelOsalTest_storageRoot(void);
#endif

namespace {

constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

std::string root() {
#ifdef CORVEL_OSAL_STORAGE_TEST_ROOT
    return corvelOsalTest_storageRoot();
#else
    return std::string();
#endif
}

std::string directoryPath() {
    return root() + "/data/misc/corvel";
}

std::string filePath() {
    return directoryPath() + "/storage.json";
}

// Same directory as the file, so the rename that publishes it never crosses a file system. A
// save killed before its rename leaves only this name behind, and the next save reuses it.
std::string tempPath() {
    return directoryPath() + "/storage.json.tmp";
}

struct FileCloser {
    FILE* file;
    ~FileCloser() {
        if (file != nullptr) {
            fclose(file);
        }
    }
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Opens the file and measures it; false after a logged failure. Messages name the public
// function through 'caller'.
bool openAndMeasure(const char* caller, FILE** out, long long* size) {
    const std::string path = filePath();
    FILE* file = fopen(path.c_str(), "rbe");
    if (file == nullptr) {
        corvelOsal_log(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_ERROR,
                       "%s(L%d): open storage file failed. err = %d, path = %s", caller, __LINE__,
                       errno, path.c_str());
        return false;
    }
    long position = -1;
    if (fseek(file, 0, SEEK_END) == 0) {
        position = ftell(file);
    }
    if (position < 0) {
        corvelOsal_log(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_ERROR, "%s(L%d): ftell() failed. errno = %d",
                       caller, __LINE__, errno);
        fclose(file);
        return false;
    }
    if (position > static_cast<long>(CORVEL_OSAL_STORAGE_MAX_SIZE)) {
        corvelOsal_log(CORVEL_OSAL_TAG, CORVEL_OSAL_LOG_ERROR,
                       "%s(L%d): file size is larger than max. max = %u, file_size = %lld", caller,
                       __LINE__, CORVEL_OSAL_STORAGE_MAX_SIZE, static_cast<long long>(position));
        fclose(file);
        return false;
    }
    *out = file;
    *size = position;
    return true;
}

bool writeAll(int fd, const uint8_t* data, uint32_t size, uint32_t* written) {
    *written = 0;
    while (*written < size) {
        ssize_t n = write(fd, data + *written, size - *written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        *written += static_cast<uint32_t>(n);
    }
    return true;
}

} // namespace

extern "C" {

corvelOsal_status_t corvelOsal_storageInit(void) {
    const std::string directory = directoryPath();
    struct stat info;
    if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        CORVEL_OSAL_LOGE("%s is not found", directory.c_str());
        return CORVEL_OSAL_ERR_GENERAL;
    }
    const std::string path = filePath();
    if (access(path.c_str(), F_OK) == 0) {
        return CORVEL_OSAL_OK;
    }
    CORVEL_OSAL_LOGI("%s is not found. Creating storage file for fresh device", path.c_str());
    FdCloser file{open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kFileMode)};
    if (file.fd < 0) {
        CORVEL_OSAL_LOGE("create storage file failed. err = %d", errno);
        return CORVEL_OSAL_ERR_GENERAL;
    }
    fsync(file.fd);
    return CORVEL_OSAL_OK;
}

uint32_t corvelOsal_storageSize(void) {
    FILE* file = nullptr;
    long long size = 0;
    if (!openAndMeasure(__func__, &file, &size)) {
        return 0;
    }
    fclose(file);
    return static_cast<uint32_t>(size);
}

corvelOsal_status_t corvelOsal_storageSave(const void* data, uint32_t size) {
    if (data == nullptr) {
        return CORVEL_OSAL_ERR_NULL_POINTER;
    }
    if (size == 0) {
        return CORVEL_OSAL_ERR_INVALID_PARAM;
    }
    const std::string temp = tempPath();
    {
        FdCloser file{open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kFileMode)};
        // A temporary file left by an older build may carry wider rights; the open keeps them.
        if (file.fd < 0 || fchmod(file.fd, kFileMode) != 0) {
            CORVEL_OSAL_LOGE("open storage file failed. err = %d, path = %s", errno, temp.c_str());
            return CORVEL_OSAL_ERR_GENERAL;
        }
        uint32_t written = 0;
        if (!writeAll(file.fd, static_cast<const uint8_t*>(data), size, &written)) {
            CORVEL_OSAL_LOGE("write storage file failed. err = %d, size = %u, bytes_written = %u",
                             errno, size, written);
            unlink(temp.c_str());
            return CORVEL_OSAL_ERR_GENERAL;
        }
        if (fsync(file.fd) != 0) {
            CORVEL_OSAL_LOGE("sync storage file failed. err = %d", errno);
            unlink(temp.c_str());
            return CORVEL_OSAL_ERR_GENERAL;
        }
    }
    const std::string path = filePath();
    if (rename(temp.c_str(), path.c_str()) != 0) {
        CORVEL_OSAL_LOGE("rename storage file failed. err = %d, path = %s", errno, path.c_str());
        unlink(temp.c_str());
        return CORVEL_OSAL_ERR_GENERAL;
    }
    // The rename is durable only once the directory entry is on disk. The new content is in
    // place either way, so a failure here is reported in the log but not to the caller.
    const std::string directory = directoryPath();
    FdCloser dir{open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd < 0 || fsync(dir.fd) != 0) {
        CORVEL_OSAL_LOGW("sync storage directory failed. err = %d, path = %s", errno, directory.c_str());
    }
    return CORVEL_OSAL_OK;
}

uint32_t corvelOsal_storageLoad(void* buffer, uint32_t buffer_size) {
    if (buffer == nullptr || buffer_size == 0) {
        return 0;
    }
    FILE* opened = nullptr;
    long long size = 0;
    if (!openAndMeasure(__func__, &opened, &size)) {
        return 0;
    }
    FileCloser file{opened};
    if (size > static_cast<long long>(buffer_size)) {
        CORVEL_OSAL_LOGE("buffer size is smaller than file size. size = %u, file_size = %lld",
                         buffer_size, size);
        return 0;
    }
    if (size == 0) {
        return 0;
    }
    rewind(file.file);
    size_t read = fread(buffer, 1, static_cast<size_t>(size), file.file);
    if (read != static_cast<size_t>(size)) {
        CORVEL_OSAL_LOGE("read file failed. read_size = %u, file_size = %lld",
                         static_cast<uint32_t>(read), size);
        return 0;
    }
    return static_cast<uint32_t>(read);
}

} // extern "C"
