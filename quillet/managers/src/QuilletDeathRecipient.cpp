/*
 * Runs a stored callback when a binder that the recipient is linked to dies; an empty callback is
 * skipped, and which binder died is ignored.
 */
#include <com/talvane/quillet/utils/QuilletDeathRecipient.h>

namespace com {
namespace talvane {
namespace quillet {
namespace utils {

QuilletDeathRecipient::QuilletDeathRecipient(const std::function<void()>& callback)
    : mCallback(callback) {}

QuilletDeathRecipient::~QuilletDeathRecipient() = default;

void QuilletDeathRecipient::binderDied(const android::wp<android::IBinder>& /*who*/) {
    if (mCallback) {
        mCallback();
    }
}

} // namespace utils
} // namespace quillet
} // namespace talvane
} // namespace com
