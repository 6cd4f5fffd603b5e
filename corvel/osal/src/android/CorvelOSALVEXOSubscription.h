// One subscribed topic: whom its messages go to.
#pragma once

#include "corvel_osal.h"

namespace android {

struct CorvelOSALVEXOSubscription {
    corvelOsal_vexoCallback_t callback;
    void* user_data;
};

}  // namespace android
