// A program of someone else's, built against the installed libraries only: it lists the
// accessories the mobile-accessory service offers (libkiroaidl), reads the device name from the
// device utilities (libQuilletManagers) and parses a JSON text with the cJSON that the pairing
// layer carries (lib_corvel_osal). Exits 0 when all three worked.
#include <cstdio>
#include <string>
#include <vector>

#include <binder/Parcelable.h>
#include <cjson/cJSON.h>
#include <com/talvane/quillet/managers/BasicUtilsManager.h>
#include <corvel_osal.h>
#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

using com::talvane::quillet::managers::BasicUtilsManager;
using talvane::talvanekiro::Accessory;
using talvane::talvanekiro::TalvaneMobileAccessoryManager;

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

// The service answers registered clients only; this one needs none of its events.
void noState(int) {}
void noAccessoryState(zelAK_aidlAccessoryRef, int, int) {}
void noBytes(zelAK_aidlAccessoryRef, int, zelAK_aidlBytesRef) {}
void noSent(zelAK_aidlAccessoryRef, int, int) {}
zelAK_clientCallbacksAidl_t gCallbacks = {noState, noAccessoryState, noBytes, noSent, noBytes, noSent};

} // namespace

int main() {
    void* block = corvelOsal_heapCalloc(4, 8);
    if (block == nullptr) return fail("corvelOsal_heapCalloc failed");
    corvelOsal_heapFree(block);
    cJSON* doc = cJSON_Parse("{\"peer\": 7}");
    const cJSON* peer = doc != nullptr ? cJSON_GetObjectItemCaseSensitive(doc, "peer") : nullptr;
    const bool parsed = cJSON_IsNumber(peer) && peer->valueint == 7;
    cJSON_Delete(doc);
    if (!parsed) return fail("cJSON_Parse through lib_corvel_osal failed");

    TalvaneMobileAccessoryManager manager;
    if (!manager.registerClient(&gCallbacks)) return fail("the accessory service refused the client");
    std::vector<Accessory> accessories = manager.getAvailableAccessories();
    if (accessories.empty()) return fail("the accessory service listed no accessories");
    // The record's type information comes from libkiroaidl, so a cast through its base works
    // across the library boundary.
    android::Parcelable* record = &accessories.front();
    if (dynamic_cast<Accessory*>(record) == nullptr) return fail("dynamic_cast to Accessory failed");

    BasicUtilsManager& utils = BasicUtilsManager::getManager();
    if (utils.initialize(0) != 0) return fail("the device utilities service is not available");
    const std::string name = utils.getDeviceName();
    if (name.empty()) return fail("no device name");

    std::printf("consumer: %zu accessories, first #%d; device name \"%s\"; cJSON %s\n",
                accessories.size(), accessories.front().getDeviceId(), name.c_str(),
                cJSON_Version());
    return 0;
}
