/*
 * Names the directory for the binder sockets and vets it before use.
 */
#include "BinderDir.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <log/log.h>

#undef LOG_TAG
#define LOG_TAG "binder"

namespace android {
namespace internal {

std::string binderDirectory() {
    const char* dir = getenv("ANDROID_BINDER_DIR");
    // A variable that is set but empty counts as unset.
    if (dir != nullptr && dir[0] != '\0') return dir;
    return "/tmp/binder-" + std::to_string(geteuid());
}

bool prepareBinderDirectory(const std::string& dir) {
    // An existing path is accepted here because the checks below judge it too.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ALOGE("cannot create the binder directory %s: %s", dir.c_str(), strerror(errno));
        return false;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the directory test.
    if (lstat(dir.c_str(), &st) != 0) {
        ALOGE("cannot inspect the binder directory %s: %s", dir.c_str(), strerror(errno));
        return false;
    }
    // 0077 covers the group and other bits: mode 0750 leaves 0050 and is refused, 0700 leaves 0.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0077) != 0) {
        ALOGE("refusing the binder directory %s: it must be a directory of uid %u with mode 0700",
              dir.c_str(), geteuid());
        return false;
    }
    return true;
}

}  // namespace internal
}  // namespace android
