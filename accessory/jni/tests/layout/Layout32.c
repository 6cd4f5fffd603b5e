/* Compiled for the 32-bit ARM device only: there the header's assertions pin the device's exact
 * sizes and offsets, pointer fields included. */
#include <libkiro/zelKIRO.h>

/* Consists of compile-time checks on record sizes, field offsets and table positions, so building
   it for the 32-bit target is the whole test and nothing runs. The pointer size is checked first
   because the numbers after it count on 4-byte pointers. Plain records are checked in bytes,
   tables and callback sets by entry position. */
ZELKIRO_STATIC_ASSERT(sizeof(void*) == 4, "expected a 32-bit target");
ZELKIRO_STATIC_ASSERT(sizeof(zelKIRO_data_t) == 16, "data record");
/* Offset 12 in a record of 16 bytes leaves 4 bytes for this field, so nothing can follow it. */
ZELKIRO_STATIC_ASSERT(offsetof(zelKIRO_data_t, bytes) == 12, "data bytes");
ZELKIRO_STATIC_ASSERT(sizeof(zelKIRO_componentUpdate_t) == 100, "component update record");
ZELKIRO_STATIC_ASSERT(offsetof(zelKIRO_bulkDataBlock_t, data) == 36, "bulk block data");
/* 36 + 4 = 40, so metadata directly follows a 4-byte data field. */
ZELKIRO_STATIC_ASSERT(offsetof(zelKIRO_bulkDataBlock_t, metadata) == 40, "bulk block metadata");
ZELKIRO_STATIC_ASSERT(sizeof(zelKIRO_device_t) == 168, "device record");

/* The stack's tables and callback sets are read by position: entry n sits at 4 n bytes. */
#define AT(type, field, position)                                                         \
    ZELKIRO_STATIC_ASSERT(offsetof(type, field) == 4 * (position), #type "." #field)
#define ENTRIES(type, count) ZELKIRO_STATIC_ASSERT(sizeof(type) == 4 * (count), #type " entries")

ENTRIES(zelKIRO_stackCallbacks_t, 4);
/* Position 3 means offset 12, the last of the four entries in these 16 bytes. */
AT(zelKIRO_stackCallbacks_t, data_sent_cb, 3);
ENTRIES(zelKIRO_customCallbacks_t, 2);
AT(zelKIRO_customCallbacks_t, message_received_cb, 1);
ENTRIES(zelKIRO_discoveryCallbacks_t, 1);
ENTRIES(zelKIRO_transportCallbacks_t, 7);
AT(zelKIRO_transportCallbacks_t, discovery_cb, 2);
ENTRIES(zelKIRO_corvelCallbacks_t, 2);
AT(zelKIRO_corvelCallbacks_t, message_sent_cb, 1);
ENTRIES(zelKIRO_firmwareCallbacks_t, 5);
AT(zelKIRO_firmwareCallbacks_t, preference_received_cb, 4);
ENTRIES(zelKIRO_bulkClientCallbacks_t, 4);
AT(zelKIRO_bulkClientCallbacks_t, data_available_cb, 3);
ENTRIES(zelKIRO_bulkServerCallbacks_t, 4);
AT(zelKIRO_bulkServerCallbacks_t, transfer_completed_cb, 3);

/* The interface tables are checked at single positions and not for their size, so an entry added
   after the highest one listed goes unnoticed. */
AT(zelKIRO_stackInterface_t, getKnownDeviceCount, 2);
AT(zelKIRO_stackInterface_t, getDevice, 4);
AT(zelKIRO_stackInterface_t, writeData, 9);
AT(zelKIRO_stackInterface_t, deviceAvailable, 10);
AT(zelKIRO_customCommandInterface_t, send, 3);
AT(zelKIRO_discoveryInterface_t, stopDiscovery, 2);
AT(zelKIRO_discoveryInterface_t, getDeviceHandle, 3);
AT(zelKIRO_transportInterface_t, deviceFound, 7);
AT(zelKIRO_transportInterface_t, congested, 9);
AT(zelKIRO_corvelInterface_t, send, 1);
AT(zelKIRO_firmwareServerInterface_t, getFirmwarePreference, 5);
AT(zelKIRO_bulkDataClientInterface_t, stopBulkDataTransfer, 4);
AT(zelKIRO_bulkDataServerInterface_t, sendBulkDataManifest, 6);
