#pragma once

#include <string>

namespace android {
namespace internal {

// The directory of the binder sockets: $ANDROID_BINDER_DIR, or /tmp/binder-<uid>.
std::string binderDirectory();

// Makes the directory (mode 0700) if it is missing and checks that it is a real directory of
// this user that nobody else can enter: anyone who could would be able to reach or replace
// every socket in it. False, with an error logged, otherwise.
bool prepareBinderDirectory(const std::string& dir);

}  // namespace internal
}  // namespace android
