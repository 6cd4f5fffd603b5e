// Death recipient that turns a binder death notice into a plain function call.
#pragma once

#include <functional>

#include <binder/IBinder.h>
#include <utils/RefBase.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace utils {

// Always held through android::sp / android::wp. binderDied runs on a binder pool thread of
// the process; the callback must not assume any lock of the caller is held.
class QuilletDeathRecipient : public android::IBinder::DeathRecipient {
public:
    // The callback is copied. An empty callback is accepted and makes binderDied a no-op, so a
    // recipient can be linked before its owner knows what to do on death.
    explicit QuilletDeathRecipient(const std::function<void()>& callback);

    // Calls the callback once per notice; which binder died is not passed on.
    void binderDied(const android::wp<android::IBinder>& who) override;

    ~QuilletDeathRecipient() override;

private:
    std::function<void()> mCallback;
};

} // namespace utils
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
