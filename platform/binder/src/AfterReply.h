#pragma once

#include <functional>
#include <vector>

namespace android {
namespace internal {

// Lives as long as the serving of one two-way call, ending after its reply is sent: the work the
// call left through host::afterReply runs then, in order. A call nested in this one (a call of
// the same chain served while this thread waits) has its own.
class AfterReply {
public:
    AfterReply();
    ~AfterReply();
    AfterReply(const AfterReply&) = delete;
    AfterReply& operator=(const AfterReply&) = delete;

private:
    std::vector<std::function<void()>>* const mOuter;
    std::vector<std::function<void()>> mWork;
};

}  // namespace internal
}  // namespace android
