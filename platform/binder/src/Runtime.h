#pragma once

#include <stdint.h>

#include <binder/Binder.h>

namespace android {
namespace internal {

// The process's binder state (placeholder until the cross-process transport lands).
class Runtime {
public:
    static void forgetLocal(BBinder* binder, uint64_t id, uint64_t generation);
};

}  // namespace internal
}  // namespace android
