/* Compiled for the 32-bit ARM device only: there the header's assertions pin the device's exact
 * sizes and offsets, pointer fields included. */
#include <libkiro/zelKIRO.h>

ZELKIRO_STATIC_ASSERT(sizeof(void*) == 4, "expected a 32-bit target");
ZELKIRO_STATIC_ASSERT(sizeof(zelKIRO_data_t) == 16, "data record");
ZELKIRO_STATIC_ASSERT(offsetof(zelKIRO_data_t, bytes) == 12, "data bytes");
ZELKIRO_STATIC_ASSERT(sizeof(zelKIRO_componentUpdate_t) == 100, "component update record");
ZELKIRO_STATIC_ASSERT(offsetof(zelKIRO_bulkDataBlock_t, data) == 36, "bulk block data");
ZELKIRO_STATIC_ASSERT(offsetof(zelKIRO_bulkDataBlock_t, metadata) == 40, "bulk block metadata");
ZELKIRO_STATIC_ASSERT(sizeof(zelKIRO_device_t) == 168, "device record");
