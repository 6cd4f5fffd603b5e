/*
 * System properties: small key/value settings shared between the processes of one user.
 * Each key is one file of the store directory named by ANDROID_PROPERTY_DIR (default
 * /tmp/properties-<uid>, created with mode 0700), so readers never see half a value.
 */
#ifndef KIRO_CUTILS_PROPERTIES_H
#define KIRO_CUTILS_PROPERTIES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Longest key, including the terminating NUL. */
#define PROPERTY_KEY_MAX 32
/* Longest value, including the terminating NUL: a value holds at most 91 bytes. */
#define PROPERTY_VALUE_MAX 92

/*
 * Stores value under key. Returns 0 on success and a negative errno value when the key is not
 * a valid name (empty, too long, or holding characters that could reach outside the store), the
 * value is too long or holds a newline, or the store cannot be written.
 */
int property_set(const char* key, const char* value);

/*
 * Copies the value of key (or default_value, or "" when that is NULL and the key is unset) into
 * value, which must hold PROPERTY_VALUE_MAX bytes. Returns the length of what was copied.
 */
int property_get(const char* key, char* value, const char* default_value);

/*
 * Calls fn once per stored property, in key order. Returns 0, or a negative errno value when
 * the store cannot be read.
 */
int property_list(void (*fn)(const char* key, const char* value, void* cookie), void* cookie);

#ifdef __cplusplus
}
#endif

#endif
