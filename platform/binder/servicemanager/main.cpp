// The service manager daemon: the registry every process of one socket directory shares.
#include <stdio.h>

#include <binder/IPCThreadState.h>
#include <binder/ProcessState.h>
#include <binder_host/ContextManager.h>

#include "ServiceManager.h"

int main() {
    using namespace android;
    sp<ServiceManager> manager = new ServiceManager();
    if (!host::becomeContextManager(manager)) {
        fprintf(stderr, "servicemanager: cannot become the context manager\n");
        return 1;
    }
    IPCThreadState::self()->joinThreadPool();
    return 0;
}
