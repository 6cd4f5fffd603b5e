// getprop [KEY [DEFAULT]]: prints one property, or every property as "[key]: [value]".
#include <cutils/properties.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc > 3) {
        std::fprintf(stderr, "usage: getprop [KEY [DEFAULT]]\n");
        return 2;
    }
    if (argc == 1) {
        int rc = property_list(
            [](const char* key, const char* value, void*) { std::printf("[%s]: [%s]\n", key, value); },
            nullptr);
        return rc == 0 ? 0 : 1;
    }
    char value[PROPERTY_VALUE_MAX];
    property_get(argv[1], value, argc == 3 ? argv[2] : "");
    std::printf("%s\n", value);
    return 0;
}
