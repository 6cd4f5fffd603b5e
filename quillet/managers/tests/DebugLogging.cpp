// The managers' debug lines are part of what the tests check, and the platform log drops debug
// lines by default: let every line through for the whole test process.
#include <android/log.h>

namespace {
const int kPreviousMinimum = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
} // namespace
