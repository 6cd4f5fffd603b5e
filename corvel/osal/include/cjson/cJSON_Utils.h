/*
 * JSON Pointer (RFC 6901), JSON Patch (RFC 6902) and JSON Merge Patch (RFC 7386) over cJSON,
 * carried by lib_corvel_osal for the pairing core. The plain names match object keys without
 * regard to case; the CaseSensitive variants match them exactly. Trees passed in stay owned by
 * the caller unless a function says otherwise; returned trees and strings are the caller's
 * (cJSON_Delete, cJSON_free).
 */
#ifndef CORVEL_CJSON_UTILS_H
#define CORVEL_CJSON_UTILS_H

#include <cjson/cJSON.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The element the pointer names ("" names object itself), or NULL. */
CJSON_PUBLIC(cJSON *) cJSONUtils_GetPointer(cJSON * const object, const char *pointer);
CJSON_PUBLIC(cJSON *) cJSONUtils_GetPointerCaseSensitive(cJSON * const object, const char *pointer);

/* A patch array turning from into to; both trees have their objects sorted by key first. */
CJSON_PUBLIC(cJSON *) cJSONUtils_GeneratePatches(cJSON * const from, cJSON * const to);
CJSON_PUBLIC(cJSON *) cJSONUtils_GeneratePatchesCaseSensitive(cJSON * const from, cJSON * const to);
/* Appends {"op", "path", "value" (a copy, when value is not NULL)} to array. */
CJSON_PUBLIC(void) cJSONUtils_AddPatchToArray(cJSON * const array, const char * const operation, const char * const path, const cJSON * const value);
/* Applies the patch array in order: 0 on success, non-zero at the first patch that fails (the
 * patches before it stay applied). */
CJSON_PUBLIC(int) cJSONUtils_ApplyPatches(cJSON * const object, const cJSON * const patches);
CJSON_PUBLIC(int) cJSONUtils_ApplyPatchesCaseSensitive(cJSON * const object, const cJSON * const patches);

/* Applies patch to target, which it consumes, and returns the result (possibly a new tree). */
CJSON_PUBLIC(cJSON *) cJSONUtils_MergePatch(cJSON *target, const cJSON * const patch);
CJSON_PUBLIC(cJSON *) cJSONUtils_MergePatchCaseSensitive(cJSON *target, const cJSON * const patch);
/* The merge patch turning from into to, or NULL when they are equal; objects of both trees are
 * sorted by key first. */
CJSON_PUBLIC(cJSON *) cJSONUtils_GenerateMergePatch(cJSON * const from, cJSON * const to);
CJSON_PUBLIC(cJSON *) cJSONUtils_GenerateMergePatchCaseSensitive(cJSON * const from, cJSON * const to);

/* The pointer from object to target (compared by identity), or NULL when target is not inside. */
CJSON_PUBLIC(char *) cJSONUtils_FindPointerFromObjectTo(const cJSON * const object, const cJSON * const target);

/* Sorts the members of object (not recursively) by key. */
CJSON_PUBLIC(void) cJSONUtils_SortObject(cJSON * const object);
CJSON_PUBLIC(void) cJSONUtils_SortObjectCaseSensitive(cJSON * const object);

#ifdef __cplusplus
}
#endif

#endif /* CORVEL_CJSON_UTILS_H */
