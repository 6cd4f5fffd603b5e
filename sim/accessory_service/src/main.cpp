// kiro_accessory_service: the simulated mobile-accessory service as a process of its own.
//
//   kiro_accessory_service [--quiet] [--first-client-id ID] [--accessory
//   ID,PRODUCT,ADDRESS,NAME,SERIAL,FEATURES,ATTRIBUTES,LIMIT,CONNECTED]...
//
// Without --accessory it serves the default set. --quiet keeps no journal and sends no callbacks
// of its own, for measurements. --first-client-id gives the id of the first registration (1
// without it), so that a restarted service hands out ids the one before it did not. Numbers take C notation (0x..
// for hex); CONNECTED is 0 or 1. It registers "TalvaneMobileAccessoryService" and its test control in the service
// manager of $ANDROID_BINDER_DIR and serves until it is killed.
#include <kiro_sim/SimAccessoryService.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool parseNumber(const std::string& text, long long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    *out = value;
    return true;
}

bool parseAccessory(const std::string& text, kiro::sim::SimAccessory* out) {
    std::vector<std::string> fields;
    std::stringstream stream(text);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    if (fields.size() != 9) return false;
    long long id, product, features, attributes, limit, connected;
    if (!parseNumber(fields[0], &id) || !parseNumber(fields[1], &product) || !parseNumber(fields[5], &features) ||
        !parseNumber(fields[6], &attributes) || !parseNumber(fields[7], &limit) ||
        !parseNumber(fields[8], &connected) || (connected != 0 && connected != 1)) {
        return false;
    }
    out->deviceId = static_cast<int32_t>(id);
    out->productId = static_cast<int32_t>(product);
    out->address = fields[2];
    out->name = fields[3];
    out->serial = fields[4];
    out->features = features;
    out->attributes = attributes;
    out->transactionLimit = static_cast<int32_t>(limit);
    out->connected = connected == 1;
    return true;
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--quiet] [--first-client-id ID] [--accessory "
                 "ID,PRODUCT,ADDRESS,NAME,SERIAL,FEATURES,ATTRIBUTES,LIMIT,CONNECTED]...\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    kiro::sim::SimConfig config = kiro::sim::SimConfig::defaults();
    std::vector<kiro::sim::SimAccessory> accessories;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--accessory") == 0 && i + 1 < argc) {
            kiro::sim::SimAccessory accessory;
            if (!parseAccessory(argv[++i], &accessory)) {
                std::fprintf(stderr, "%s: bad accessory '%s'\n", argv[0], argv[i]);
                return usage(argv[0]);
            }
            accessories.push_back(accessory);
        } else if (std::strcmp(argv[i], "--first-client-id") == 0 && i + 1 < argc) {
            long long id;
            if (!parseNumber(argv[++i], &id) || id < 0 || id > INT32_MAX) return usage(argv[0]);
            config.firstClientId = static_cast<int32_t>(id);
        } else if (std::strcmp(argv[i], "--quiet") == 0) {
            config.journal = false;
            config.callbacks = false;
        } else {
            return usage(argv[0]);
        }
    }
    if (!accessories.empty()) config.accessories = accessories;
    int result = kiro::sim::runSimAccessoryService(std::move(config));
    if (result != 0) std::fprintf(stderr, "%s: could not register the service\n", argv[0]);
    return result;
}
