// The five forwarding objects: each hands a service callback to the matching entry of its
// process-wide C table. A callback that comes before any table was set is dropped rather than
// followed through a null table.
#include <talvane/talvanekiro/KiroBulkDataClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroBulkDataServerCallbackProxy.h>
#include <talvane/talvanekiro/KiroClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroDfuCallbackProxy.h>
#include <talvane/talvanekiro/KiroDiscoveryCallbackProxy.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <log/log.h>

using android::binder::Status;

namespace talvane {
namespace talvanekiro {

// The tables are shared with C code (see the header): one function pointer per entry, in order.
using AnyFunction = void (*)();
// Adding or removing an entry in the header fails the build here. With 8-byte function pointers
// the client table must be exactly 48 bytes. The size says nothing about order, so two swapped
// entries would still compile.
static_assert(sizeof(zelAK_clientCallbacksAidl_t) == 6 * sizeof(AnyFunction), "client table layout");
static_assert(sizeof(zelAK_discoveryCallbacksAidl_t) == 1 * sizeof(AnyFunction), "discovery table layout");
static_assert(sizeof(zelAK_dfuCallbacksAidl_t) == 4 * sizeof(AnyFunction), "firmware-update table layout");
static_assert(sizeof(zelAK_bulkDataClientCallbacksAidl_t) == 4 * sizeof(AnyFunction), "bulk client table layout");
static_assert(sizeof(zelAK_bulkDataServerCallbacksAidl_t) == 4 * sizeof(AnyFunction), "bulk server table layout");

namespace {
// The client proxy logs under the first tag, the discovery and bulk-data proxies under the second;
// the firmware-update proxy logs nothing.
constexpr const char* kClientTag = "KIRO_CallbackProxy";
constexpr const char* kFeatureTag = "KiroCallbackProxy";

// The text goes through "%s" rather than serving as the format itself, so a percent sign in it
// would be printed literally.
void logClient(const char* text) { __android_log_print(ANDROID_LOG_DEBUG, kClientTag, "%s", text); }
void logFeature(const char* text) { __android_log_print(ANDROID_LOG_DEBUG, kFeatureTag, "%s", text); }
}  // namespace

// One table pointer per proxy class, shared by all its instances, so the last table registered
// receives the callbacks. The manager stores the caller's pointer without copying the table, so
// the table must stay alive for as long as callbacks can arrive. The manager's unregister calls do
// not set it back to null.
zelAK_clientCallbacksAidl_t* KiroClientCallbackProxy::mCallback = nullptr;
zelAK_discoveryCallbacksAidl_t* KiroDiscoveryCallbackProxy::mCallback = nullptr;
zelAK_dfuCallbacksAidl_t* KiroDfuCallbackProxy::mCallback = nullptr;
zelAK_bulkDataClientCallbacksAidl_t* KiroBulkDataClientCallbackProxy::mCallback = nullptr;
zelAK_bulkDataServerCallbacksAidl_t* KiroBulkDataServerCallbackProxy::mCallback = nullptr;

// Reports a loss that the service itself cannot announce. The manager calls it when registration
// finds no service or gets a negative id, and when the service's process dies. It uses the same
// table entry as onServiceConnectionChanged(), so the client handles both in one place.
void KiroClientCallbackProxy::serviceDisconnected() {
    if (mCallback != nullptr)
        mCallback->client_state_changed_cb(TalvaneMobileAccessoryManager::SERVICE_DISCONNECTED);
}

// The state is handed on unchanged. Like the other handlers here, this one answers ok even when no
// table is set, so the service cannot tell a dropped callback from a delivered one.
Status KiroClientCallbackProxy::onServiceConnectionChanged(int32_t state) {
    __android_log_print(ANDROID_LOG_DEBUG, kClientTag, "onServiceConnectionChanged %d ", state);
    if (mCallback != nullptr) mCallback->client_state_changed_cb(state);
    return Status::ok();
}

// The table entry runs on the thread that delivers the callback, and the call does not return
// until the entry does, so slow work in an entry holds that thread up.
Status KiroClientCallbackProxy::onAccessoryStateChanged(const Accessory& accessory, int32_t state,
                                                        int32_t status) {
    logClient("onAccessoryStateChanged");
    if (mCallback != nullptr) mCallback->peer_state_changed_cb(accessory, state, status);
    return Status::ok();
}

Status KiroClientCallbackProxy::onDataSent(const Accessory& accessory, int32_t status, int32_t tag) {
    logClient("onDataSent");
    if (mCallback != nullptr) mCallback->data_sent_cb(accessory, status, tag);
    return Status::ok();
}

// accessory and data refer to storage held by the caller for the length of this call. An entry
// that needs the bytes later must copy them.
Status KiroClientCallbackProxy::onDataReceived(const Accessory& accessory, int32_t blockValue,
                                               const std::vector<uint8_t>& data) {
    logClient("onDataReceived");
    if (mCallback != nullptr) mCallback->data_received_cb(accessory, blockValue, data);
    return Status::ok();
}

Status KiroClientCallbackProxy::onMessageSent(const Accessory& accessory, int32_t status, int32_t tag) {
    logClient("onMessageSent");
    if (mCallback != nullptr) mCallback->message_sent_cb(accessory, status, tag);
    return Status::ok();
}

Status KiroClientCallbackProxy::onMessageReceived(const Accessory& accessory, int32_t messageType,
                                                  const std::vector<uint8_t>& payload) {
    logClient("onMessageReceived");
    if (mCallback != nullptr) mCallback->message_received_cb(accessory, messageType, payload);
    return Status::ok();
}

// The discovery table has this single entry, reached once per onAccessoryFound() call; no
// filtering or removal of duplicates happens here.
Status KiroDiscoveryCallbackProxy::onAccessoryFound(const DiscoveredAccessory& accessory) {
    logFeature("onAccessoryFound");
    if (mCallback != nullptr) mCallback->peer_found_cb(accessory);
    return Status::ok();
}

// Uses the firmware-update table, which registerDfuCallback() sets separately from the client
// table; registering a client alone does not make these four callbacks arrive.
Status KiroDfuCallbackProxy::onFirmwareInformationReceived(const Accessory& accessory,
                                                           const FirmwareInformation& info) {
    if (mCallback != nullptr) mCallback->fw_info_received_cb(accessory, info);
    return Status::ok();
}

Status KiroDfuCallbackProxy::onComponentUpdateSent(const Accessory& accessory, int32_t status, int32_t tag) {
    if (mCallback != nullptr) mCallback->fw_component_update_sent_cb(accessory, status, tag);
    return Status::ok();
}

// The flag is passed to the client as it came: a false is still delivered, so the entry has to
// check it.
Status KiroDfuCallbackProxy::onComponentUpdateConfirmed(const Accessory& accessory, bool confirmed) {
    if (mCallback != nullptr) mCallback->fw_component_update_confirmed_cb(accessory, confirmed);
    return Status::ok();
}

Status KiroDfuCallbackProxy::onFirmwareCommitConfirmed(const Accessory& accessory, bool confirmed) {
    if (mCallback != nullptr) mCallback->fw_commit_confirmed_cb(accessory, confirmed);
    return Status::ok();
}

// All manifests of one callback are handed over together as a vector, which may be empty.
Status KiroBulkDataClientCallbackProxy::onManifestReceived(const Accessory& accessory,
                                                           const std::vector<BulkDataManifest>& manifests) {
    logFeature("onManifestReceived");
    if (mCallback != nullptr) mCallback->manifest_received_cb(accessory, manifests);
    return Status::ok();
}

Status KiroBulkDataClientCallbackProxy::onTransferStateChanged(const Accessory& accessory,
                                                               const BulkDataManifest& manifest, int32_t state) {
    logFeature("onTransferStateChanged");
    if (mCallback != nullptr) mCallback->transfer_state_changed_cb(accessory, manifest, state);
    return Status::ok();
}

// Not the client proxy's onDataReceived(): this one goes to the bulk client table and also carries
// the manifest and metadata. data comes before metadata, and since both are byte vectors, the
// compiler would not notice if they were swapped.
Status KiroBulkDataClientCallbackProxy::onDataReceived(const Accessory& accessory,
                                                       const BulkDataManifest& manifest, int32_t firstNumber,
                                                       int32_t secondNumber, const std::vector<uint8_t>& data,
                                                       const std::vector<uint8_t>& metadata) {
    logFeature("onDataReceived");
    if (mCallback != nullptr)
        mCallback->data_received_cb(accessory, manifest, firstNumber, secondNumber, data, metadata);
    return Status::ok();
}

Status KiroBulkDataClientCallbackProxy::onDataAvailable(const Accessory& accessory,
                                                        const BulkDataManifest& manifest) {
    logFeature("onDataAvailable");
    if (mCallback != nullptr) mCallback->data_available_cb(accessory, manifest);
    return Status::ok();
}

// The bulk server side has its own table, so a process can register as bulk client, bulk server or
// both without one replacing the other.
Status KiroBulkDataServerCallbackProxy::onTransferRequested(const Accessory& accessory,
                                                            const BulkDataManifest& manifest, int32_t requestValue,
                                                            bool requestFlag) {
    logFeature("onTransferRequested");
    if (mCallback != nullptr) mCallback->transfer_requested_cb(accessory, manifest, requestValue, requestFlag);
    return Status::ok();
}

Status KiroBulkDataServerCallbackProxy::onBlockSent(const Accessory& accessory, const BulkDataManifest& manifest,
                                                    int32_t number, int32_t status) {
    logFeature("onBlockSent");
    if (mCallback != nullptr) mCallback->block_sent_cb(accessory, manifest, number, status);
    return Status::ok();
}

// status and checksum are forwarded together without being compared or checked; judging them is up
// to the client's entry.
Status KiroBulkDataServerCallbackProxy::onTransferCompleted(const Accessory& accessory,
                                                            const BulkDataManifest& manifest, int32_t status,
                                                            const std::vector<uint8_t>& checksum) {
    logFeature("onTransferCompleted");
    if (mCallback != nullptr) mCallback->transfer_completed_cb(accessory, manifest, status, checksum);
    return Status::ok();
}

Status KiroBulkDataServerCallbackProxy::onManifestRequested(const Accessory& accessory, int32_t manifestValue,
                                                            const std::vector<uint8_t>& manifestOptions) {
    logFeature("onManifestRequested");
    if (mCallback != nullptr) mCallback->manifest_requested_cb(accessory, manifestValue, manifestOptions);
    return Status::ok();
}

}  // namespace talvanekiro
}  // namespace talvane
