// What only this host's binder offers, for its own service manager: the device's service
// manager registers through the driver, so product code has no business here.
#pragma once

#include <binder/IBinder.h>

namespace android {
namespace host {

// Makes `object` the root object that other processes reach under the well-known name of the
// socket directory. False if another process holds the name.
bool becomeContextManager(const sp<IBinder>& object);

}  // namespace host
}  // namespace android
