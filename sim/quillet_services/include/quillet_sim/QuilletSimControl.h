// Client side of the simulation's control service, for tests and the demo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <binder/IBinder.h>
#include <utils/StrongPointer.h>

namespace kiro {
namespace sim {

// Commands, each a list of words (words may hold spaces):
//   journal | journal clear        the calls the services received, one line each
//   drain                          returns once every callback posted so far has been sent
//   fail <service.method> <exceptionCode> [count]   the next count calls answer with it
//   hold <service.method> | release <service.method>  calls wait (after their journal line)
//                                  from hold until release
//   accessor <bt|net|basic|sim> <serve|fail|null>
//   bt ... | net ... | basic ... | sim ...          see the services' own commands
class QuilletSimControl {
public:
    // Waits up to timeoutMs for the control service; null when it did not appear.
    static std::unique_ptr<QuilletSimControl> connect(int timeoutMs = 5000);

    explicit QuilletSimControl(android::sp<android::IBinder> binder);

    // False when the simulation refused the command or could not be reached; *reply (may be
    // null) receives its answer.
    bool run(const std::vector<std::string>& command, std::string* reply = nullptr);

    std::vector<std::string> journal();
    void clearJournal();
    void drain();

private:
    android::sp<android::IBinder> mBinder;
};

} // namespace sim
} // namespace kiro
