// The C++ side of the client proxy: the callback tables registered with the accessory service's
// client manager and the glue functions they hold. Each glue function turns one report of the
// service into an event for the client of the proxy that clientProxy points at. They run on
// binder pool threads of the host process.
#pragma once

#include <ak/AKClientProxy.h>

#include <talvane/talvanekiro/zelAK_callbacksAidl.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// The most recently created proxy; its client receives every event.
extern AKClientProxy_t* clientProxy;

extern zelAK_clientCallbacksAidl_t aidlCallbacks;
extern zelAK_discoveryCallbacksAidl_t discoveryAidlCallbacks;
extern zelAK_dfuCallbacksAidl_t dfuAidlCallbacks;
extern zelAK_bulkDataServerCallbacksAidl_t bulkDataServerAidlCallbacks;
extern zelAK_bulkDataClientCallbacksAidl_t bulkDataClientAidlCallbacks;

// Connection state of the service; a drop to 0 after a non-zero state starts recovery.
void client_state_changed_cb(int state);

void peer_state_changed_cb(zelAK_aidlAccessoryRef accessory, int state, int status);
void data_received_cb(zelAK_aidlAccessoryRef accessory, int blockValue, zelAK_aidlBytesRef data);
void data_sent_cb(zelAK_aidlAccessoryRef accessory, int status, int tag);
void message_received_cb(zelAK_aidlAccessoryRef accessory, int messageType,
                         zelAK_aidlBytesRef payload);
void message_sent_cb(zelAK_aidlAccessoryRef accessory, int status, int tag);

void peer_found_cb(zelAK_aidlDiscoveredAccessoryRef accessory);

void fw_info_received_cb(zelAK_aidlAccessoryRef accessory, zelAK_aidlFirmwareInformationRef info);
void fw_component_update_sent_cb(zelAK_aidlAccessoryRef accessory, int status, int tag);
void fw_component_update_confirmed_cb(zelAK_aidlAccessoryRef accessory, bool confirmed);
void fw_commit_confirmed_cb(zelAK_aidlAccessoryRef accessory, bool confirmed);

void bds_transfer_requested_cb(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest,
                               int requestValue, bool requestFlag);
void bds_block_sent_cb(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest,
                       int number, int status);
void bds_transfer_completed_cb(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest,
                               int status, zelAK_aidlBytesRef checksum);
void bds_manifest_requested_cb(zelAK_aidlAccessoryRef accessory, int manifestValue,
                               zelAK_aidlBytesRef manifestOptions);

void bdc_manifeste_received_cb(zelAK_aidlAccessoryRef accessory,
                               zelAK_aidlManifestListRef manifests);
void bdc_transfer_state_changed_cb(zelAK_aidlAccessoryRef accessory,
                                   zelAK_aidlManifestRef manifest, int state);
void bdc_data_received_cb(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest,
                          int first, int second, zelAK_aidlBytesRef data,
                          zelAK_aidlBytesRef metadata);
void bdc_data_available_cb(zelAK_aidlAccessoryRef accessory, zelAK_aidlManifestRef manifest);

} // namespace talvanekiro
} // namespace talvane

#pragma GCC visibility pop
