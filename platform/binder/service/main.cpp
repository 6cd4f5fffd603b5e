// service list | service check NAME: what the service manager of $ANDROID_BINDER_DIR holds.
#include <stdio.h>
#include <string.h>

#include <binder/IServiceManager.h>

namespace {

// Returns 2 so that a malformed command line can be told from a request that failed, which exits
// with 1.
int usage() {
    fprintf(stderr, "usage: service list\n       service check NAME\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace android;
    if (argc < 2) return usage();
    sp<IServiceManager> sm = defaultServiceManager();
    // A non-null interface is not enough: the binder behind it must also still be alive.
    if (sm == nullptr || !IInterface::asBinder(sm)->isBinderAlive()) {
        fprintf(stderr, "service: the service manager is not running\n");
        return 1;
    }
    if (strcmp(argv[1], "list") == 0 && argc == 2) {
        Vector<String16> names = sm->listServices();
        printf("Found %zu services:\n", names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            // The names are a snapshot, so a service may be gone by its turn; it is then listed
            // with empty brackets.
            sp<IBinder> service = sm->checkService(names[i]);
            String8 descriptor;
            if (service != nullptr) descriptor = String8(service->getInterfaceDescriptor());
            printf("%zu\t%s: [%s]\n", i, String8(names[i]).string(), descriptor.string());
        }
        return 0;
    }
    if (strcmp(argv[1], "check") == 0 && argc == 3) {
        sp<IBinder> service = sm->checkService(String16(argv[2]));
        printf("Service %s: %s\n", argv[2], service != nullptr ? "found" : "not found");
        // The exit status repeats the answer, 0 for found and 1 for not found, so that a script
        // need not parse the text.
        return service != nullptr ? 0 : 1;
    }
    return usage();
}
