// Stand-in for the platform property library while it is not yet in the tree; same contract.
#pragma once

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Stores value under key; 0 on success, negative on failure.
int property_set(const char* key, const char* value);
// Copies the value of key (or default_value) into value; returns its length.
int property_get(const char* key, char* value, const char* default_value);

#ifdef __cplusplus
}
#endif
