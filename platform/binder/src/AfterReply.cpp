#include "AfterReply.h"

#include <binder_host/AfterReply.h>

namespace android {
namespace internal {
namespace {

// What the two-way call this thread serves leaves for after its reply; null while it serves
// none.
thread_local std::vector<std::function<void()>>* tAfterReply = nullptr;

}  // namespace

AfterReply::AfterReply() : mOuter(tAfterReply) { tAfterReply = &mWork; }

AfterReply::~AfterReply() {
    // Restored first: what the work leaves in turn belongs to the call around this one, or runs
    // at once.
    tAfterReply = mOuter;
    for (std::function<void()>& work : mWork) work();
}

}  // namespace internal

namespace host {

void afterReply(std::function<void()> work) {
    if (work == nullptr) return;
    if (internal::tAfterReply != nullptr) {
        internal::tAfterReply->push_back(std::move(work));
        return;
    }
    work();
}

}  // namespace host
}  // namespace android
