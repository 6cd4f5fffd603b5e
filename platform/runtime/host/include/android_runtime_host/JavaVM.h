// What only this host's runtime glue offers: on the device the runtime knows its VM, so nothing
// sets it there. For tests that make a VM of their own.
#pragma once

#include <nativehelper/jni.h>

namespace android {
namespace host {

// Records the VM that AndroidRuntime::getJavaVM gives from now on. Null forgets it.
void setJavaVM(JavaVM* vm);

}  // namespace host
}  // namespace android
