/* libcutils' property functions as the device has them. */
#pragma once

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PROPERTY_KEY_MAX 32
/* Includes the terminator. property_get is not told the buffer's size, so value must have room for
   this many bytes. */
#define PROPERTY_VALUE_MAX 92

int property_get(const char* key, char* value, const char* default_value);
/* The typed getters return the default when the property is unset or does not parse. */
int8_t property_get_bool(const char* key, int8_t default_value);
int64_t property_get_int64(const char* key, int64_t default_value);
int32_t property_get_int32(const char* key, int32_t default_value);
int property_set(const char* key, const char* value);
int property_list(void (*propfn)(const char* key, const char* value, void* cookie), void* cookie);

#ifdef __cplusplus
}
#endif
