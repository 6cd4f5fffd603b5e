// setprop KEY VALUE
#include <cutils/properties.h>

#include <cstdio>
#include <cstring>

// Stores one property through property_set, exiting with 0 on success, 1 when the call fails and 2
// for a wrong argument count.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: setprop KEY VALUE\n");
        return 2;
    }
    int rc = property_set(argv[1], argv[2]);
    if (rc != 0) {
        std::fprintf(stderr, "setprop: failed to set property '%s': %s\n", argv[1], std::strerror(-rc));
        return 1;
    }
    return 0;
}
