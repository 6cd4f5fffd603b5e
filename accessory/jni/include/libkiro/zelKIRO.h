/*
 * The accessory protocol stack's C interface: eight table getters, the records that cross it and
 * the callback sets the stack calls back through.
 *
 * Contract common to every table:
 * - Entry 0 is init(callback set, 0). The set lives in the caller's stack frame, so the stack
 *   copies the pointers it keeps before init returns.
 * - zelKIRO_status_t 0 is success. Handles are 16-bit, client ids and tags 8-bit.
 * - Pointers passed in records or arguments are valid only for the duration of the call.
 * - The first stack callback is the thread event: event 1 on the stack's callback thread before
 *   any other callback, another value when that thread ends. Every other callback of every table
 *   arrives on that thread. Entries may be called from any thread, concurrently.
 *
 * Records are little-endian. Their offsets are those of the 32-bit device; records without
 * pointers have the same layout on every host, records with pointers keep their field order with
 * the host's natural pointer width.
 */
#ifndef LIBKIRO_ZELKIRO_H
#define LIBKIRO_ZELKIRO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
/* Both spellings are checked during compilation, so a record whose layout drifts stops the build
   in C++ and in C alike. */
#define ZELKIRO_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ZELKIRO_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Status and device state are both plain int, so the compiler will not notice one being passed for
   the other. */
typedef int zelKIRO_status_t;
typedef int zelKIRO_deviceState_t;

#define ZELKIRO_STATUS_SUCCESS 0
/* 255 is the top value of an 8-bit client id, which leaves 0 to 254 to tell real clients apart
   from "no client". */
#define ZELKIRO_CLIENT_ID_NONE 255
/* Compare with this value to recognise the start of the callback thread. The contract above
   promises only "another value" for the end, so a test for exactly 2 is narrower than the
   contract. */
#define ZELKIRO_THREAD_EVENT_STARTED 1
#define ZELKIRO_THREAD_EVENT_ENDED 2

/* ---- Records of the stack table ---------------------------------------------------------- */

typedef struct {
    int32_t first;
    int32_t second;
} zelKIRO_devicePair_t;

/* The three text lengths add up to 64 (16 + 22 + 26). Starting at offset 8 they end at 72, a
   multiple of 8, which is where value64 has to begin. Changing one of them moves everything behind
   it. */
#define ZELKIRO_DEVICE_NAME_LEN 16
#define ZELKIRO_DEVICE_TYPE_LEN 22
#define ZELKIRO_SERIAL_NUMBER_LEN 26
#define ZELKIRO_DEVICE_PAIRS 8
#define ZELKIRO_ADDRESS_LEN 6

typedef struct {
    uint16_t handle;
    /* Char arrays need no alignment, so without these bytes name would start at 2 instead of 8. */
    uint8_t reserved0[6];
    char name[ZELKIRO_DEVICE_NAME_LEN];
    char deviceType[ZELKIRO_DEVICE_TYPE_LEN];
    char serialNumber[ZELKIRO_SERIAL_NUMBER_LEN];
    /* Offset 72 is a multiple of 8, so the field sits here without hidden padding whether the ABI
       aligns 64-bit integers to 4 or to 8 bytes. */
    uint64_t value64;
    zelKIRO_devicePair_t pairs[ZELKIRO_DEVICE_PAIRS];
    uint16_t transportType;
    /* Fills 146 to 151. The next field needs only 2-byte alignment and would otherwise move up to
       146. */
    uint8_t reserved1[6];
    uint16_t value16;
    uint8_t transportAddress[ZELKIRO_ADDRESS_LEN];
    /* Brings the record from 160 to 168 bytes. This is also the stride of the array that
       getKnownDevices fills, so dropping it would misplace each record after the first. */
    uint8_t reserved2[8];
} zelKIRO_device_t;

/* A data block to write or a block received. */
typedef struct {
    uint16_t handle;
    uint8_t reserved0[2];
    int32_t value;
    uint8_t flag;
    uint8_t reserved1;
    /* 16 bits limit one block to 65535 bytes; a larger size converted to this type loses its high
       bits. */
    uint16_t length;
    /* Starts at 12 with 4-byte pointers. With 8-byte pointers the compiler inserts 4 bytes and it
       starts at 16. Copying the record copies this pointer and not the bytes behind it. */
    const uint8_t* bytes;
} zelKIRO_data_t;

/* ---- Records of the discovery, Corvel and firmware tables -------------------------------- */

typedef struct {
    uint32_t first;
    uint16_t second;
    /* Names the two bytes the compiler would add anyway to reach a multiple of 4. Filters are
       passed as an array, so the 8-byte stride matters. */
    uint8_t reserved[2];
} zelKIRO_discoveryFilter_t;

#define ZELKIRO_BEACON_NAME_LEN 31
#define ZELKIRO_BEACON_ID_LEN 40
#define ZELKIRO_BEACON_DATA_LEN 23

typedef struct {
    uint8_t transportAddress[ZELKIRO_ADDRESS_LEN];
    uint16_t value2;
    uint16_t value3;
    uint8_t value4;
    uint8_t value5;
    /* Puts name at 13. The odd start is deliberate arithmetic: 13 + 31 + 40 = 84, a multiple of 4,
       so value9 follows discoveryId with no gap. */
    uint8_t reserved0;
    char name[ZELKIRO_BEACON_NAME_LEN];
    char discoveryId[ZELKIRO_BEACON_ID_LEN];
    int32_t value9;
    /* The type can express up to 255 while data holds 23 bytes, so a copy has to be bounded by the
       array as well as by this count. */
    uint8_t dataLength;
    uint8_t data[ZELKIRO_BEACON_DATA_LEN];
    int16_t rssi;
    uint8_t reserved1[2];
} zelKIRO_beacon_t;

#define ZELKIRO_CORVEL_MSG_LEN 200

typedef struct {
    /* Can hold values far above the 200 bytes of message, so the array size is the limit for
       filling and reading. The record itself keeps its full 202 bytes however short the message
       is. */
    uint16_t length;
    uint8_t message[ZELKIRO_CORVEL_MSG_LEN];
} zelKIRO_corvelMsg_t;

#define ZELKIRO_FW_NAME_LEN 16
#define ZELKIRO_FW_LOCALE_LEN 8
#define ZELKIRO_FW_PREF_TEXT_LEN 64
#define ZELKIRO_FW_SIGNATURE_LEN 67
#define ZELKIRO_FW_METADATA_LEN 512

typedef struct {
    char name[ZELKIRO_FW_NAME_LEN];
    uint32_t version;
    int32_t preferenceValue;
    /* Up to 64 characters; the reserved bytes after it keep a full text terminated. */
    char preferenceText[ZELKIRO_FW_PREF_TEXT_LEN];
    /* Occupies 88 to 91. If the record is not zeroed before it is filled, a text of exactly 64
       characters has no terminator here. */
    uint8_t reserved[4];
} zelKIRO_firmwareComponent_t;

/* Followed in memory by componentCount component entries. */
typedef struct {
    uint32_t version;
    char name[ZELKIRO_FW_NAME_LEN];
    char locale[ZELKIRO_FW_LOCALE_LEN];
    uint8_t componentCount;
    /* Moves the entries from 29 to 32. The components contain 32-bit fields and need a multiple of
       4. */
    uint8_t reserved[3];
    /* A flexible array adds nothing to sizeof, which stays 32. Assigning or copying the struct by
       value therefore moves the header alone and leaves the components behind. */
    zelKIRO_firmwareComponent_t components[];
} zelKIRO_firmwareInfo_t;

/* Gives the bytes needed for a header with n components, for example 32 + 2 * 92 = 216 for two.
   The cast makes the multiplication run in size_t. With an 8-bit count the largest result is 32 +
   255 * 92 = 23492. */
#define ZELKIRO_FIRMWARE_INFO_SIZE(n) \
    (sizeof(zelKIRO_firmwareInfo_t) + (size_t)(n) * sizeof(zelKIRO_firmwareComponent_t))

typedef struct {
    char name[ZELKIRO_FW_NAME_LEN];
    uint32_t version32;
    uint8_t always1;
    /* 67 bytes from offset 21 end at 88, so the 32-bit value behind it is aligned without padding. */
    char signature[ZELKIRO_FW_SIGNATURE_LEN];
    int32_t value;
    /* The 16-bit version in a start record, the data length in an update record. */
    uint16_t version16OrLength;
    uint8_t reserved[2];
    /* Offset 96 is a multiple of both 4 and 8, so the pointer starts at the same place on 32-bit
       and 64-bit hosts. Only the total size differs, 100 against 104. */
    const uint8_t* data;
} zelKIRO_componentUpdate_t;

typedef struct {
    uint32_t length;
    uint8_t data[ZELKIRO_FW_METADATA_LEN];
} zelKIRO_firmwareMetadata_t;

/* ---- Records of the bulk-data tables ----------------------------------------------------- */

#define ZELKIRO_BULK_ID_LEN 16
/* Each of these sizes belongs to a record of the same shape: a 16-bit length at offset 0 and a
   fixed array at offset 2. The length can exceed the array, so the constant is the bound for
   copies. */
#define ZELKIRO_BULK_OPTIONS_LEN 16
#define ZELKIRO_BULK_CHECKSUM_LEN 32
#define ZELKIRO_BULK_CATEGORY_DATA_LEN 128
#define ZELKIRO_BULK_METADATA_LEN 128

/* 22 bytes: the record is packed to 2-byte alignment so that it packs into the larger records. */
typedef struct __attribute__((packed, aligned(2))) {
    /* Without packing, this field would force 4-byte alignment and round the record up to 24
       bytes. With it, the address is only guaranteed to be even, so read the field through the
       struct and do not take a uint32_t pointer to it. */
    uint32_t category;
    uint16_t length;
    uint8_t id[ZELKIRO_BULK_ID_LEN];
} zelKIRO_bulkDataId_t;

typedef struct {
    uint16_t length;
    uint8_t data[ZELKIRO_BULK_OPTIONS_LEN];
} zelKIRO_bulkOptions_t;

typedef struct {
    uint16_t length;
    uint8_t data[ZELKIRO_BULK_CHECKSUM_LEN];
} zelKIRO_bulkChecksum_t;

typedef struct {
    uint16_t length;
    uint8_t data[ZELKIRO_BULK_CATEGORY_DATA_LEN];
} zelKIRO_bulkCategoryData_t;

typedef struct {
    uint16_t length;
    uint8_t data[ZELKIRO_BULK_METADATA_LEN];
} zelKIRO_bulkMetadata_t;

typedef struct {
    zelKIRO_bulkDataId_t id;
    /* Moves categoryData from 22 to 32; its 2-byte alignment alone would let it follow the id
       directly. */
    uint8_t reserved0[10];
    zelKIRO_bulkCategoryData_t categoryData;
    /* The largest alignment in this record is 2, so the compiler would stop at 162 bytes. These
       two make the stride between list entries 164. */
    uint8_t reserved1[2];
} zelKIRO_bulkManifest_t;

/* Followed in memory by count manifest entries. */
typedef struct {
    uint8_t count;
    /* The entries need only 2-byte alignment and would start at 2 without these bytes. A list of n
       entries takes 4 + n * 164 bytes, for example 332 for two, and sizeof covers only the first
       4. */
    uint8_t reserved[3];
    zelKIRO_bulkManifest_t entries[];
} zelKIRO_bulkManifestList_t;

typedef struct {
    zelKIRO_bulkDataId_t id;
    /* The packed id ends at 22 and value1 needs a multiple of 4, so it starts at 24. */
    uint8_t reserved0[2];
    int32_t value1;
    int32_t value2;
    /* 32 bits wide, unlike the 16-bit length of zelKIRO_data_t, so the two cannot be exchanged
       without a range check. */
    uint32_t dataLength;
    const uint8_t* data;
    zelKIRO_bulkMetadata_t metadata;
} zelKIRO_bulkDataBlock_t;

/* ---- Callback sets ------------------------------------------------------------------------ */

typedef struct {
    /* No table entry accepts a context value from the caller, so an implementation of these
       callbacks has to reach its own state by some route other than this argument. */
    void (*thread_event_cb)(void* context, int event);
    void (*device_state_changed_cb)(void* context, uint8_t clientId, zelKIRO_status_t status,
                                    zelKIRO_device_t* device, zelKIRO_deviceState_t state);
    void (*data_received_cb)(void* context, uint8_t clientId, zelKIRO_data_t* data);
    /* The tag has the same 8-bit type as the one writeData hands out, so at most 256 writes can be
       told apart at a time. Entries may run on other threads than this callback, so do not assume
       that the writer has already stored its tag when the callback runs. */
    void (*data_sent_cb)(void* context, uint8_t clientId, uint16_t handle,
                         zelKIRO_status_t status, uint8_t tag);
} zelKIRO_stackCallbacks_t;

typedef struct {
    void (*message_sent_cb)(void* context, uint8_t clientId, uint16_t handle,
                            zelKIRO_status_t status, uint8_t tag);
    /* An 8-bit length caps one message at 255 bytes. To use the bytes after returning, copy them
       first. */
    void (*message_received_cb)(void* context, uint8_t clientId, uint16_t handle, uint16_t type,
                                uint8_t length, uint8_t* bytes);
} zelKIRO_customCallbacks_t;

typedef struct {
    void (*device_found_cb)(void* context, uint8_t clientId, zelKIRO_beacon_t* beacon);
} zelKIRO_discoveryCallbacks_t;

/* Commands the stack gives the Bluetooth LE transport; addresses point to 6 bytes. */
typedef struct {
    /* These commands carry neither a context nor a client id; the address is all that identifies
       the peer. */
    void (*connect_address_cb)(const uint8_t* address, int mode);
    void (*send_data_cb)(const uint8_t* address, uint16_t length, const uint8_t* data);
    void (*discovery_cb)(int value);
    /* Keeps the set seven pointers long, 28 bytes on the 32-bit device, so code that copies the
       whole set stays within the caller's object. */
    void (*reserved[4])(void);
} zelKIRO_transportCallbacks_t;

typedef struct {
    void (*message_received_cb)(void* context, uint8_t clientId, uint16_t handle,
                                zelKIRO_corvelMsg_t* message);
    /* Carries no tag, unlike message_sent_cb of the custom commands, so two outstanding messages
       of one client to one handle look the same here. */
    void (*message_sent_cb)(void* context, uint8_t clientId, uint16_t handle,
                            zelKIRO_status_t status);
} zelKIRO_corvelCallbacks_t;

typedef struct {
    /* The record has componentCount entries behind it. Keeping it means copying
       ZELKIRO_FIRMWARE_INFO_SIZE(componentCount) bytes, not sizeof the struct. */
    void (*information_received_cb)(void* context, uint8_t clientId, uint16_t handle,
                                    zelKIRO_firmwareInfo_t* info);
    void (*component_update_sent_cb)(void* context, uint8_t clientId, uint16_t handle,
                                     zelKIRO_status_t status, int32_t value);
    void (*component_update_confirmed_cb)(void* context, uint8_t clientId, uint16_t handle,
                                          uint8_t confirmed);
    void (*commit_confirmed_cb)(void* context, uint8_t clientId, uint16_t handle,
                                uint8_t confirmed);
    /* Here the components come as a bare array with a separate count, without the firmware
       information header in front of them. */
    void (*preference_received_cb)(void* context, uint8_t clientId, uint16_t handle,
                                   uint8_t count, zelKIRO_firmwareComponent_t* entries,
                                   int32_t value);
} zelKIRO_firmwareCallbacks_t;

typedef struct {
    /* To keep the list, copy the 4-byte header together with count entries of 164 bytes each. */
    void (*manifest_received_cb)(void* context, uint8_t clientId, uint16_t handle,
                                 zelKIRO_bulkManifestList_t* list);
    void (*transfer_state_changed_cb)(void* context, uint8_t clientId, uint16_t handle,
                                      zelKIRO_bulkDataId_t* header, int32_t state);
    /* The block holds a pointer to its data, and that memory expires with the call too. Copying
       the struct is therefore not enough; the dataLength bytes must be copied as well. */
    void (*data_received_cb)(void* context, uint8_t clientId, uint16_t handle,
                             zelKIRO_bulkDataBlock_t* block);
    void (*data_available_cb)(void* context, uint8_t clientId, uint16_t handle,
                              zelKIRO_bulkDataId_t* header);
} zelKIRO_bulkClientCallbacks_t;

typedef struct {
    void (*manifest_requested_cb)(void* context, uint8_t clientId, uint16_t handle,
                                  int32_t value, zelKIRO_bulkOptions_t* options);
    void (*data_requested_cb)(void* context, uint8_t clientId, uint16_t handle,
                              zelKIRO_bulkDataId_t* header, int32_t value, uint8_t flag);
    void (*block_sent_cb)(void* context, uint8_t clientId, uint16_t handle,
                          zelKIRO_bulkDataId_t* header, int32_t value1, int32_t value2);
    void (*transfer_completed_cb)(void* context, uint8_t clientId, uint16_t handle,
                                  zelKIRO_bulkDataId_t* header, int32_t value,
                                  zelKIRO_bulkChecksum_t* checksum);
} zelKIRO_bulkServerCallbacks_t;

/* ---- Interface tables, entries in table order -------------------------------------------- */

typedef void (*zelKIRO_reserved_fn)(void);

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_stackCallbacks_t* callbacks, int zero);
    /* Entries are found by their position, so this unused slot keeps getKnownDeviceCount at index
       2. Removing or reordering a member shifts the later ones, and calls would land in the wrong
       function. */
    zelKIRO_reserved_fn reserved1;
    /* Useful for sizing the array for getKnownDevices. Other threads may call entries in between,
       so the number can be out of date by then; rely on the count that getKnownDevices returns. */
    int (*getKnownDeviceCount)(void);
    /* Fills at most capacity records; returns how many it filled. */
    int (*getKnownDevices)(zelKIRO_device_t* devices, int capacity);
    zelKIRO_status_t (*getDevice)(uint16_t handle, zelKIRO_device_t* device);
    /* The return value is the status, so the new id comes back through the pointer. That id is
       what the other entries and the callbacks take as clientId. */
    zelKIRO_status_t (*registerClient)(uint8_t* clientId);
    zelKIRO_status_t (*unregisterClient)(uint8_t clientId);
    int (*connect)(uint8_t clientId, uint16_t handle);
    int (*disconnect)(uint8_t clientId, uint16_t handle);
    zelKIRO_status_t (*writeData)(uint8_t clientId, const zelKIRO_data_t* data, uint8_t* tag);
    /* secondLength describes only second. The first pointer comes without a length, so its size
       has to be agreed outside this signature. */
    int (*deviceAvailable)(uint8_t value, const uint8_t* first, uint16_t secondLength,
                           const uint8_t* second);
} zelKIRO_stackInterface_t;

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_customCallbacks_t* callbacks, int zero);
    zelKIRO_status_t (*subscribe)(uint8_t clientId, uint16_t type);
    zelKIRO_status_t (*unsubscribe)(uint8_t clientId, uint16_t type);
    /* length is 8 bits, so check the size before the call: 256 would turn into 0 and 300 into 44. */
    zelKIRO_status_t (*send)(uint8_t clientId, uint16_t handle, uint16_t type, uint8_t length,
                             const uint8_t* bytes, uint8_t flag, uint8_t* tag);
} zelKIRO_customCommandInterface_t;

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_discoveryCallbacks_t* callbacks, int zero);
    /* The count precedes the array and is 8 bits, so at most 255 filters fit in one call. */
    int (*startDiscovery)(uint8_t clientId, uint8_t count,
                          const zelKIRO_discoveryFilter_t* filters);
    int (*stopDiscovery)(uint8_t clientId);
    /* 0 when no device has the address. */
    uint16_t (*getDeviceHandle)(const char* address);
} zelKIRO_discoveryInterface_t;

/* The leading argument of every transport entry is the transport index, always 0. */
typedef struct {
    zelKIRO_status_t (*init)(int transport, const zelKIRO_transportCallbacks_t* callbacks,
                             int zero);
    /* Control runs both ways in this table: these entries report Bluetooth events into the stack,
       while the transport callbacks carry its commands out. A send_data_cb is answered by
       dataWriteComplete, which has just the address to match it by. */
    zelKIRO_status_t (*adapterStateChanged)(int transport, uint8_t enabled);
    zelKIRO_status_t (*bondStateChanged)(int transport, const uint8_t* address, uint8_t bonded);
    zelKIRO_status_t (*connectionStateChanged)(int transport, const uint8_t* address,
                                               uint8_t connected, int value);
    zelKIRO_status_t (*dataReceived)(int transport, const uint8_t* address, uint16_t length,
                                     const uint8_t* data);
    zelKIRO_status_t (*dataWriteComplete)(int transport, const uint8_t* address,
                                          uint8_t success);
    zelKIRO_status_t (*mtuChanged)(int transport, const uint8_t* address, uint16_t mtu);
    zelKIRO_status_t (*deviceFound)(int transport, const uint8_t* address, uint16_t length,
                                    const uint8_t* scanData, int16_t rssi);
    /* Unused slot 8, kept so that congested stays at index 9. */
    zelKIRO_reserved_fn reserved8;
    zelKIRO_status_t (*congested)(int transport, const uint8_t* address, uint8_t congested);
} zelKIRO_transportInterface_t;

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_corvelCallbacks_t* callbacks, int zero);
    /* The length travels inside the record, so it must be set before the call. */
    int (*send)(uint8_t clientId, uint16_t handle, const zelKIRO_corvelMsg_t* message);
} zelKIRO_corvelInterface_t;

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_firmwareCallbacks_t* callbacks, int zero);
    int (*getFirmwareInformation)(uint8_t clientId, uint16_t handle);
    /* This entry and updateComponent take the same record type but read version16OrLength
       differently: a version here, the number of data bytes there. A record reused for the second
       call needs that field rewritten. */
    int (*startComponentUpdate)(uint8_t clientId, uint16_t handle,
                                const zelKIRO_componentUpdate_t* update);
    /* Writes its result to *result, which the caller presets to -1. */
    void (*updateComponent)(uint8_t clientId, uint16_t handle,
                            const zelKIRO_componentUpdate_t* update, int* result);
    /* info must point to a header with its componentCount entries directly behind it, not to a
       lone zelKIRO_firmwareInfo_t. */
    int (*commitFirmware)(uint8_t clientId, uint16_t handle, const zelKIRO_firmwareInfo_t* info,
                          uint8_t flag);
    int (*getFirmwarePreference)(uint8_t clientId, uint16_t handle,
                                 const zelKIRO_firmwareInfo_t* info,
                                 const zelKIRO_firmwareMetadata_t* metadata);
} zelKIRO_firmwareServerInterface_t;

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_bulkClientCallbacks_t* callbacks, int zero);
    int (*getBulkDataManifest)(uint8_t clientId, uint16_t handle, int value,
                               const zelKIRO_bulkOptions_t* options);
    int (*requestBulkData)(uint8_t clientId, uint16_t handle, const zelKIRO_bulkDataId_t* id,
                           int value, uint8_t flag);
    int (*notifyBulkDataCompleted)(uint8_t clientId, uint16_t handle,
                                   const zelKIRO_bulkDataId_t* id,
                                   const zelKIRO_bulkChecksum_t* checksum);
    /* Takes no data id, so the transfer is selected by client and handle alone. */
    int (*stopBulkDataTransfer)(uint8_t clientId, uint16_t handle);
} zelKIRO_bulkDataClientInterface_t;

typedef struct {
    zelKIRO_status_t (*init)(const zelKIRO_bulkServerCallbacks_t* callbacks, int zero);
    int (*addBulkDataManifest)(uint8_t clientId, const zelKIRO_bulkDataId_t* id,
                               const zelKIRO_bulkCategoryData_t* categoryData);
    int (*removeBulkDataManifest)(uint8_t clientId, const zelKIRO_bulkDataId_t* id);
    int (*startBulkDataTransfer)(uint8_t clientId, uint16_t handle,
                                 const zelKIRO_bulkDataId_t* id, int value1, int value2,
                                 const zelKIRO_bulkMetadata_t* metadata);
    /* Names no client, handle or data id, so the arguments do not show which transfer a block
       belongs to. The length is 32 bits here, while value is limited to 16. */
    int (*sendBulkDataBlock)(uint16_t value, uint32_t length, const uint8_t* bytes);
    int (*notifyBulkDataAvailable)(uint8_t clientId, uint16_t handle,
                                   const zelKIRO_bulkDataId_t* id);
    /* Expects the first entry and a separate count. From a zelKIRO_bulkManifestList_t pass its
       entries member, since the list itself begins with 4 header bytes. */
    int (*sendBulkDataManifest)(uint8_t clientId, uint16_t handle, int value, uint8_t count,
                                const zelKIRO_bulkManifest_t* entries);
} zelKIRO_bulkDataServerInterface_t;

/* The table getters: each returns a table that lives as long as the library. */
const zelKIRO_stackInterface_t* zelKIRO_getStackInterfaces(void);
/* The tables are const and last as long as the library, so a caller may fetch a pointer once and
   keep it. C linkage keeps these symbol names unmangled for C++ callers. */
const zelKIRO_customCommandInterface_t* zelKIRO_getCustomCommandInterfaces(void);
const zelKIRO_discoveryInterface_t* zelKIRO_getDiscoveryInterfaces(void);
const zelKIRO_transportInterface_t* zelKIRO_getTransportInterfaces(void);
const zelKIRO_corvelInterface_t* zelKIRO_getCorvelInterfaces(void);
const zelKIRO_firmwareServerInterface_t* zelKIRO_getFirmwareServerInterfaces(void);
const zelKIRO_bulkDataClientInterface_t* zelKIRO_getBulkDataClientInterfaces(void);
const zelKIRO_bulkDataServerInterface_t* zelKIRO_getBulkDataServerInterfaces(void);

/* ---- Layouts pinned at compile time ------------------------------------------------------- */

#define ZELKIRO_OFFSET(type, field, off) \
    ZELKIRO_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " at " #off)
/* The type name is turned into text, so a failed check names the record. Both helper macros are
   undefined after the last check and do not leak into including code. */
#define ZELKIRO_SIZE(type, size) ZELKIRO_STATIC_ASSERT(sizeof(type) == (size), #type " size")

ZELKIRO_SIZE(zelKIRO_device_t, 168);
ZELKIRO_OFFSET(zelKIRO_device_t, handle, 0);
ZELKIRO_OFFSET(zelKIRO_device_t, name, 8);
ZELKIRO_OFFSET(zelKIRO_device_t, deviceType, 24);
ZELKIRO_OFFSET(zelKIRO_device_t, serialNumber, 46);
ZELKIRO_OFFSET(zelKIRO_device_t, value64, 72);
ZELKIRO_OFFSET(zelKIRO_device_t, pairs, 80);
/* The eight pairs of 8 bytes end here: 80 + 64 = 144. */
ZELKIRO_OFFSET(zelKIRO_device_t, transportType, 144);
ZELKIRO_OFFSET(zelKIRO_device_t, value16, 152);
ZELKIRO_OFFSET(zelKIRO_device_t, transportAddress, 154);

ZELKIRO_OFFSET(zelKIRO_data_t, handle, 0);
ZELKIRO_OFFSET(zelKIRO_data_t, value, 4);
ZELKIRO_OFFSET(zelKIRO_data_t, flag, 8);
ZELKIRO_OFFSET(zelKIRO_data_t, length, 10);
/* Pointer width decides this offset, so the check holds on the 32-bit device and also lets the
   header compile on a 64-bit host. */
ZELKIRO_OFFSET(zelKIRO_data_t, bytes, sizeof(void*) == 4 ? 12 : 16);
ZELKIRO_SIZE(zelKIRO_data_t, sizeof(void*) == 4 ? 16 : 24);

ZELKIRO_SIZE(zelKIRO_discoveryFilter_t, 8);
ZELKIRO_OFFSET(zelKIRO_discoveryFilter_t, first, 0);
ZELKIRO_OFFSET(zelKIRO_discoveryFilter_t, second, 4);
ZELKIRO_OFFSET(zelKIRO_discoveryFilter_t, reserved, 6);

ZELKIRO_OFFSET(zelKIRO_beacon_t, transportAddress, 0);
ZELKIRO_OFFSET(zelKIRO_beacon_t, value2, 6);
ZELKIRO_OFFSET(zelKIRO_beacon_t, value3, 8);
ZELKIRO_OFFSET(zelKIRO_beacon_t, value4, 10);
ZELKIRO_OFFSET(zelKIRO_beacon_t, value5, 11);
ZELKIRO_OFFSET(zelKIRO_beacon_t, name, 13);
ZELKIRO_OFFSET(zelKIRO_beacon_t, discoveryId, 44);
ZELKIRO_OFFSET(zelKIRO_beacon_t, value9, 84);
ZELKIRO_OFFSET(zelKIRO_beacon_t, dataLength, 88);
ZELKIRO_OFFSET(zelKIRO_beacon_t, data, 89);
ZELKIRO_OFFSET(zelKIRO_beacon_t, rssi, 112);
ZELKIRO_SIZE(zelKIRO_beacon_t, 116);

ZELKIRO_SIZE(zelKIRO_corvelMsg_t, 202);
ZELKIRO_OFFSET(zelKIRO_corvelMsg_t, length, 0);
ZELKIRO_OFFSET(zelKIRO_corvelMsg_t, message, 2);

ZELKIRO_SIZE(zelKIRO_firmwareComponent_t, 92);
ZELKIRO_OFFSET(zelKIRO_firmwareComponent_t, name, 0);
ZELKIRO_OFFSET(zelKIRO_firmwareComponent_t, version, 16);
ZELKIRO_OFFSET(zelKIRO_firmwareComponent_t, preferenceValue, 20);
ZELKIRO_OFFSET(zelKIRO_firmwareComponent_t, preferenceText, 24);

ZELKIRO_SIZE(zelKIRO_firmwareInfo_t, 32);
ZELKIRO_OFFSET(zelKIRO_firmwareInfo_t, version, 0);
ZELKIRO_OFFSET(zelKIRO_firmwareInfo_t, name, 4);
ZELKIRO_OFFSET(zelKIRO_firmwareInfo_t, locale, 20);
ZELKIRO_OFFSET(zelKIRO_firmwareInfo_t, componentCount, 28);
ZELKIRO_OFFSET(zelKIRO_firmwareInfo_t, components, 32);
/* Tests the size macro itself, so a change to the header or to the component stride shows up here
   too. */
ZELKIRO_STATIC_ASSERT(ZELKIRO_FIRMWARE_INFO_SIZE(2) == 32 + 2 * 92, "firmware information size");

ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, name, 0);
ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, version32, 16);
ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, always1, 20);
ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, signature, 21);
ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, value, 88);
ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, version16OrLength, 92);
ZELKIRO_OFFSET(zelKIRO_componentUpdate_t, data, 96);
ZELKIRO_SIZE(zelKIRO_componentUpdate_t, sizeof(void*) == 4 ? 100 : 104);

ZELKIRO_SIZE(zelKIRO_firmwareMetadata_t, 516);
ZELKIRO_OFFSET(zelKIRO_firmwareMetadata_t, data, 4);

ZELKIRO_SIZE(zelKIRO_bulkDataId_t, 22);
ZELKIRO_OFFSET(zelKIRO_bulkDataId_t, category, 0);
ZELKIRO_OFFSET(zelKIRO_bulkDataId_t, length, 4);
ZELKIRO_OFFSET(zelKIRO_bulkDataId_t, id, 6);

/* These records contain nothing wider than 16 bits, so sizes such as 18 and 34 are not rounded up
   to a multiple of 4. */
ZELKIRO_SIZE(zelKIRO_bulkOptions_t, 2 + 16);
ZELKIRO_SIZE(zelKIRO_bulkChecksum_t, 2 + 32);
ZELKIRO_SIZE(zelKIRO_bulkCategoryData_t, 2 + 128);
ZELKIRO_SIZE(zelKIRO_bulkMetadata_t, 2 + 128);
ZELKIRO_OFFSET(zelKIRO_bulkOptions_t, data, 2);
ZELKIRO_OFFSET(zelKIRO_bulkChecksum_t, data, 2);
ZELKIRO_OFFSET(zelKIRO_bulkCategoryData_t, data, 2);
ZELKIRO_OFFSET(zelKIRO_bulkMetadata_t, data, 2);

ZELKIRO_SIZE(zelKIRO_bulkManifest_t, 164);
ZELKIRO_OFFSET(zelKIRO_bulkManifest_t, id, 0);
ZELKIRO_OFFSET(zelKIRO_bulkManifest_t, reserved0, 22);
/* Checks the nested field from the start of the manifest: 22 bytes of id plus 10 reserved make 32,
   and the data follows the 2-byte length at 34. */
ZELKIRO_OFFSET(zelKIRO_bulkManifest_t, categoryData.length, 32);
ZELKIRO_OFFSET(zelKIRO_bulkManifest_t, categoryData.data, 34);
ZELKIRO_OFFSET(zelKIRO_bulkManifest_t, reserved1, 162);

ZELKIRO_OFFSET(zelKIRO_bulkManifestList_t, count, 0);
ZELKIRO_OFFSET(zelKIRO_bulkManifestList_t, entries, 4);

ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, id, 0);
ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, value1, 24);
ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, value2, 28);
ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, dataLength, 32);
/* dataLength ends at 36, which suits a 4-byte pointer; an 8-byte pointer moves on to 40. The
   metadata follows directly, at 36 + 4 = 40 or 40 + 8 = 48. */
ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, data, sizeof(void*) == 4 ? 36 : 40);
ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, metadata.length, sizeof(void*) == 4 ? 40 : 48);
ZELKIRO_OFFSET(zelKIRO_bulkDataBlock_t, metadata.data, sizeof(void*) == 4 ? 42 : 50);

#undef ZELKIRO_OFFSET
#undef ZELKIRO_SIZE

#ifdef __cplusplus
}
#endif

#endif /* LIBKIRO_ZELKIRO_H */
