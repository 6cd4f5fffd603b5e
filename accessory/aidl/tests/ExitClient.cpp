// A client that registers with the accessory service and exits while the service's death notice
// for it is still to come: the notice then arrives after the manager's static state is gone.
// Exits 0 when the notice and a call made at that point leave that state alone.
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

#include <binder/ProcessState.h>

#include <cstdio>
#include <cstdlib>

extern "C" void kiro_exit_hook_set(void (*fn)(void));

using talvane::talvanekiro::TalvaneMobileAccessoryManager;
using Manager = TalvaneMobileAccessoryManager;

namespace {

void noState(int) {}
void noAccessoryState(zelAK_aidlAccessoryRef, int, int) {}
void noBytes(zelAK_aidlAccessoryRef, int, zelAK_aidlBytesRef) {}
void noSent(zelAK_aidlAccessoryRef, int, int) {}
zelAK_clientCallbacksAidl_t gCallbacks = {noState, noAccessoryState, noBytes, noSent, noBytes, noSent};

// Held outside static storage, so that it outlives every destructor that exit runs.
android::sp<Manager::BinderDeathNotifier>* gNotifier = nullptr;

void atTheEnd() {
    // By now the manager knows the process is exiting: a lookup must not reach the destroyed
    // cache. Had this run too early, the cached proxy would still be there.
    if (Manager::getService() != nullptr) {
        std::fprintf(stderr, "exit client: the manager did not know the process was exiting\n");
        std::_Exit(3);
    }
    (*gNotifier)->binderDied(nullptr);
    std::fprintf(stderr, "exit client: late death notice handled\n");
}

}  // namespace

int main() {
    android::ProcessState::self()->startThreadPool();
    android::sp<Manager> manager = new Manager();
    if (!manager->registerClient(&gCallbacks)) {
        std::fprintf(stderr, "exit client: registration failed\n");
        return 2;
    }
    gNotifier = new android::sp<Manager::BinderDeathNotifier>(Manager::mBinderDeathNotifier);
    if (*gNotifier == nullptr) return 2;
    kiro_exit_hook_set(atTheEnd);
    return 0;
}
