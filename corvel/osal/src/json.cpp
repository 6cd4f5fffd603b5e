// The cJSON API, carried by this library for the pairing core: a program that links only
// lib_corvel_osal calls these, and each forwards to the same function of the system's libcjson.
// A linker cannot re-export another library's symbols, so the library defines them itself and
// binds each to libcjson's definition on first use. libcjson is a load-time dependency, so it is
// always there and every caller in the process shares its one instance (and its hooks).

#include <cjson/cJSON.h>

#include <android/log.h>
#include <dlfcn.h>

#include <cstdlib>

namespace {

// The function-local static makes the first caller run dlopen once, even when several threads
// arrive together; later calls return the stored handle. A failed load is stored as null too, so
// it is not tried again. The handle is not closed here, which keeps the addresses taken from it
// valid for the forwarders' own statics.
void* libcjson() {
    // Loaded already as a dependency of this library; this takes a handle on it, so lookups
    // search libcjson itself rather than the process, where these forwarders would come first.
    static void* const handle = dlopen(CORVEL_OSAL_CJSON_SONAME, RTLD_NOW | RTLD_LOCAL);
    // May be null; resolve() tests for that before using it.
    return handle;
}

// Turns a function name into its address in libcjson, and either returns a non-null address or
// ends the process. The forwarders rely on this: they call the result without a check of their
// own.
void* resolve(const char* name) {
    void* handle = libcjson();
    // A null handle must not reach dlsym. On 64-bit Android null equals RTLD_DEFAULT, which
    // searches the process at large and could return this library's own forwarder, which would
    // then call itself without end.
    void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
    // Covers both failures, a library that did not load and a library that lacks the name; the log
    // line is the same for either.
    if (symbol == nullptr) {
        // Only a broken installation gets here: there is no cJSON to call.
        __android_log_print(ANDROID_LOG_FATAL, "corvel_osal", "%s(L%d): %s not found in %s",
                            __func__, __LINE__, name, CORVEL_OSAL_CJSON_SONAME);
        // There is no error value that would suit every signature, so the process stops here
        // instead of calling through a null pointer.
        abort();
    }
    // The address is still untyped. CORVEL_CJSON casts it to the type cJSON.h declares for that
    // name, so header and installed library must agree on the signature; nothing checks this at
    // run time.
    return symbol;
}

} // namespace

// The real function behind a forwarder, looked up once.
#define CORVEL_CJSON(name) \
    ([] { \
        static const auto real = reinterpret_cast<decltype(&::name)>(resolve(#name)); \
        return real; \
    }())

extern "C" {

// Shows the pattern the other forwarders follow. CORVEL_CJSON(cJSON_Version) passes the text
// "cJSON_Version" to resolve() and keeps the address in a static of its own lambda, so each
// forwarder binds separately. A name missing from libcjson therefore aborts on the first call to
// that forwarder, not at load.
CJSON_PUBLIC(const char*) cJSON_Version(void) {
    // Within the macro, decltype only reads the type of the forwarder with the same name; the
    // address called is the one from resolve().
    return CORVEL_CJSON(cJSON_Version)();
}

// Hooks choose the allocator for later cJSON memory, so set them before any tree or string exists:
// a block from one allocator must not be released by another. Null restores the standard
// functions.
CJSON_PUBLIC(void) cJSON_InitHooks(cJSON_Hooks* hooks) {
    return CORVEL_CJSON(cJSON_InitHooks)(hooks);
}

// Returns a tree the caller must release with cJSON_Delete, or null if the text does not parse.
CJSON_PUBLIC(cJSON *) cJSON_Parse(const char *value) {
    return CORVEL_CJSON(cJSON_Parse)(value);
}

// The length bounds the read, so the text needs no terminating zero.
CJSON_PUBLIC(cJSON *) cJSON_ParseWithLength(const char *value, size_t buffer_length) {
    return CORVEL_CJSON(cJSON_ParseWithLength)(value, buffer_length);
}

CJSON_PUBLIC(cJSON *) cJSON_ParseWithOpts(const char *value, const char **return_parse_end, cJSON_bool require_null_terminated) {
    return CORVEL_CJSON(cJSON_ParseWithOpts)(value, return_parse_end, require_null_terminated);
}

CJSON_PUBLIC(cJSON *) cJSON_ParseWithLengthOpts(const char *value, size_t buffer_length, const char **return_parse_end, cJSON_bool require_null_terminated) {
    return CORVEL_CJSON(cJSON_ParseWithLengthOpts)(value, buffer_length, return_parse_end, require_null_terminated);
}

// The string belongs to the caller and goes back through cJSON_free, which uses the matching hook;
// plain free() is wrong once custom hooks are set.
CJSON_PUBLIC(char *) cJSON_Print(const cJSON *item) {
    return CORVEL_CJSON(cJSON_Print)(item);
}

CJSON_PUBLIC(char *) cJSON_PrintUnformatted(const cJSON *item) {
    return CORVEL_CJSON(cJSON_PrintUnformatted)(item);
}

CJSON_PUBLIC(char *) cJSON_PrintBuffered(const cJSON *item, int prebuffer, cJSON_bool fmt) {
    return CORVEL_CJSON(cJSON_PrintBuffered)(item, prebuffer, fmt);
}

// Writes into the caller's buffer and returns false when the output does not fit, so there is no
// string to free afterwards.
CJSON_PUBLIC(cJSON_bool) cJSON_PrintPreallocated(cJSON *item, char *buffer, const int length, const cJSON_bool format) {
    return CORVEL_CJSON(cJSON_PrintPreallocated)(item, buffer, length, format);
}

// Frees the item, its children and the siblings linked after it. Detach an item from its parent
// first, or the parent keeps dangling pointers.
CJSON_PUBLIC(void) cJSON_Delete(cJSON *item) {
    return CORVEL_CJSON(cJSON_Delete)(item);
}

CJSON_PUBLIC(int) cJSON_GetArraySize(const cJSON *array) {
    return CORVEL_CJSON(cJSON_GetArraySize)(array);
}

// Indexes start at 0: in an array of 3, index 2 is the last item and 3 gives null. The item stays
// owned by the array.
CJSON_PUBLIC(cJSON *) cJSON_GetArrayItem(const cJSON *array, int index) {
    return CORVEL_CJSON(cJSON_GetArrayItem)(array, index);
}

// Matches keys without regard to case, so "Id" also finds "id"; use the CaseSensitive variant
// where the two differ.
CJSON_PUBLIC(cJSON *) cJSON_GetObjectItem(const cJSON * const object, const char * const string) {
    return CORVEL_CJSON(cJSON_GetObjectItem)(object, string);
}

CJSON_PUBLIC(cJSON *) cJSON_GetObjectItemCaseSensitive(const cJSON * const object, const char * const string) {
    return CORVEL_CJSON(cJSON_GetObjectItemCaseSensitive)(object, string);
}

CJSON_PUBLIC(cJSON_bool) cJSON_HasObjectItem(const cJSON *object, const char *string) {
    return CORVEL_CJSON(cJSON_HasObjectItem)(object, string);
}

// Reads state that libcjson keeps for the whole process, so a parse on another thread can replace
// it. It points into the parsed text and is usable only while that text lives.
CJSON_PUBLIC(const char *) cJSON_GetErrorPtr(void) {
    return CORVEL_CJSON(cJSON_GetErrorPtr)();
}

// Borrowed from the item: do not free it. Null if the item is not a string.
CJSON_PUBLIC(char *) cJSON_GetStringValue(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_GetStringValue)(item);
}

// Gives NaN for an item that is not a number, so a comparison with 0 does not detect that case.
CJSON_PUBLIC(double) cJSON_GetNumberValue(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_GetNumberValue)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsInvalid(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsInvalid)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsFalse(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsFalse)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsTrue(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsTrue)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsBool(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsBool)(item);
}

// True for a JSON null value, but false for a null pointer, such as the result of looking up an
// absent key.
CJSON_PUBLIC(cJSON_bool) cJSON_IsNull(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsNull)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsNumber(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsNumber)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsString(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsString)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsArray(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsArray)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsObject(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsObject)(item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_IsRaw(const cJSON * const item) {
    return CORVEL_CJSON(cJSON_IsRaw)(item);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateNull(void) {
    return CORVEL_CJSON(cJSON_CreateNull)();
}

CJSON_PUBLIC(cJSON *) cJSON_CreateTrue(void) {
    return CORVEL_CJSON(cJSON_CreateTrue)();
}

CJSON_PUBLIC(cJSON *) cJSON_CreateFalse(void) {
    return CORVEL_CJSON(cJSON_CreateFalse)();
}

CJSON_PUBLIC(cJSON *) cJSON_CreateBool(cJSON_bool boolean) {
    return CORVEL_CJSON(cJSON_CreateBool)(boolean);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateNumber(double num) {
    return CORVEL_CJSON(cJSON_CreateNumber)(num);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateString(const char *string) {
    return CORVEL_CJSON(cJSON_CreateString)(string);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateRaw(const char *raw) {
    return CORVEL_CJSON(cJSON_CreateRaw)(raw);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateArray(void) {
    return CORVEL_CJSON(cJSON_CreateArray)();
}

CJSON_PUBLIC(cJSON *) cJSON_CreateObject(void) {
    return CORVEL_CJSON(cJSON_CreateObject)();
}

// Keeps the pointer without copying, so the text must outlive the item; cJSON_Delete leaves it
// alone.
CJSON_PUBLIC(cJSON *) cJSON_CreateStringReference(const char *string) {
    return CORVEL_CJSON(cJSON_CreateStringReference)(string);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateObjectReference(const cJSON *child) {
    return CORVEL_CJSON(cJSON_CreateObjectReference)(child);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateArrayReference(const cJSON *child) {
    return CORVEL_CJSON(cJSON_CreateArrayReference)(child);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateIntArray(const int *numbers, int count) {
    return CORVEL_CJSON(cJSON_CreateIntArray)(numbers, count);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateFloatArray(const float *numbers, int count) {
    return CORVEL_CJSON(cJSON_CreateFloatArray)(numbers, count);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateDoubleArray(const double *numbers, int count) {
    return CORVEL_CJSON(cJSON_CreateDoubleArray)(numbers, count);
}

CJSON_PUBLIC(cJSON *) cJSON_CreateStringArray(const char *const *strings, int count) {
    return CORVEL_CJSON(cJSON_CreateStringArray)(strings, count);
}

// On success the array owns the item, and deleting the array frees it. On false the caller still
// owns it and must release it.
CJSON_PUBLIC(cJSON_bool) cJSON_AddItemToArray(cJSON *array, cJSON *item) {
    return CORVEL_CJSON(cJSON_AddItemToArray)(array, item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_AddItemToObject(cJSON *object, const char *string, cJSON *item) {
    return CORVEL_CJSON(cJSON_AddItemToObject)(object, string, item);
}

// Stores the key pointer itself, so the key must outlive the item; string literals suit this.
CJSON_PUBLIC(cJSON_bool) cJSON_AddItemToObjectCS(cJSON *object, const char *string, cJSON *item) {
    return CORVEL_CJSON(cJSON_AddItemToObjectCS)(object, string, item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_AddItemReferenceToArray(cJSON *array, cJSON *item) {
    return CORVEL_CJSON(cJSON_AddItemReferenceToArray)(array, item);
}

CJSON_PUBLIC(cJSON_bool) cJSON_AddItemReferenceToObject(cJSON *object, const char *string, cJSON *item) {
    return CORVEL_CJSON(cJSON_AddItemReferenceToObject)(object, string, item);
}

// Unlinks without freeing: the caller owns the returned item and must delete it or attach it
// elsewhere.
CJSON_PUBLIC(cJSON *) cJSON_DetachItemViaPointer(cJSON *parent, cJSON * const item) {
    return CORVEL_CJSON(cJSON_DetachItemViaPointer)(parent, item);
}

CJSON_PUBLIC(cJSON *) cJSON_DetachItemFromArray(cJSON *array, int which) {
    return CORVEL_CJSON(cJSON_DetachItemFromArray)(array, which);
}

CJSON_PUBLIC(void) cJSON_DeleteItemFromArray(cJSON *array, int which) {
    return CORVEL_CJSON(cJSON_DeleteItemFromArray)(array, which);
}

CJSON_PUBLIC(cJSON *) cJSON_DetachItemFromObject(cJSON *object, const char *string) {
    return CORVEL_CJSON(cJSON_DetachItemFromObject)(object, string);
}

CJSON_PUBLIC(cJSON *) cJSON_DetachItemFromObjectCaseSensitive(cJSON *object, const char *string) {
    return CORVEL_CJSON(cJSON_DetachItemFromObjectCaseSensitive)(object, string);
}

CJSON_PUBLIC(void) cJSON_DeleteItemFromObject(cJSON *object, const char *string) {
    return CORVEL_CJSON(cJSON_DeleteItemFromObject)(object, string);
}

CJSON_PUBLIC(void) cJSON_DeleteItemFromObjectCaseSensitive(cJSON *object, const char *string) {
    return CORVEL_CJSON(cJSON_DeleteItemFromObjectCaseSensitive)(object, string);
}

CJSON_PUBLIC(cJSON_bool) cJSON_InsertItemInArray(cJSON *array, int which, cJSON *newitem) {
    return CORVEL_CJSON(cJSON_InsertItemInArray)(array, which, newitem);
}

// On success the old item is freed, so pointers to it become invalid, and the parent takes over
// the replacement.
CJSON_PUBLIC(cJSON_bool) cJSON_ReplaceItemViaPointer(cJSON * const parent, cJSON * const item, cJSON * replacement) {
    return CORVEL_CJSON(cJSON_ReplaceItemViaPointer)(parent, item, replacement);
}

CJSON_PUBLIC(cJSON_bool) cJSON_ReplaceItemInArray(cJSON *array, int which, cJSON *newitem) {
    return CORVEL_CJSON(cJSON_ReplaceItemInArray)(array, which, newitem);
}

CJSON_PUBLIC(cJSON_bool) cJSON_ReplaceItemInObject(cJSON *object,const char *string,cJSON *newitem) {
    return CORVEL_CJSON(cJSON_ReplaceItemInObject)(object, string, newitem);
}

CJSON_PUBLIC(cJSON_bool) cJSON_ReplaceItemInObjectCaseSensitive(cJSON *object,const char *string,cJSON *newitem) {
    return CORVEL_CJSON(cJSON_ReplaceItemInObjectCaseSensitive)(object, string, newitem);
}

CJSON_PUBLIC(cJSON *) cJSON_Duplicate(const cJSON *item, cJSON_bool recurse) {
    return CORVEL_CJSON(cJSON_Duplicate)(item, recurse);
}

CJSON_PUBLIC(cJSON_bool) cJSON_Compare(const cJSON * const a, const cJSON * const b, const cJSON_bool case_sensitive) {
    return CORVEL_CJSON(cJSON_Compare)(a, b, case_sensitive);
}

// Rewrites the text in place, so it needs writable memory; a string literal will not do.
CJSON_PUBLIC(void) cJSON_Minify(char *json) {
    return CORVEL_CJSON(cJSON_Minify)(json);
}

// Creates and attaches in one step. The returned item belongs to the object, so it must not be
// deleted on its own; null means nothing was added.
CJSON_PUBLIC(cJSON*) cJSON_AddNullToObject(cJSON * const object, const char * const name) {
    return CORVEL_CJSON(cJSON_AddNullToObject)(object, name);
}

CJSON_PUBLIC(cJSON*) cJSON_AddTrueToObject(cJSON * const object, const char * const name) {
    return CORVEL_CJSON(cJSON_AddTrueToObject)(object, name);
}

CJSON_PUBLIC(cJSON*) cJSON_AddFalseToObject(cJSON * const object, const char * const name) {
    return CORVEL_CJSON(cJSON_AddFalseToObject)(object, name);
}

CJSON_PUBLIC(cJSON*) cJSON_AddBoolToObject(cJSON * const object, const char * const name, const cJSON_bool boolean) {
    return CORVEL_CJSON(cJSON_AddBoolToObject)(object, name, boolean);
}

CJSON_PUBLIC(cJSON*) cJSON_AddNumberToObject(cJSON * const object, const char * const name, const double number) {
    return CORVEL_CJSON(cJSON_AddNumberToObject)(object, name, number);
}

CJSON_PUBLIC(cJSON*) cJSON_AddStringToObject(cJSON * const object, const char * const name, const char * const string) {
    return CORVEL_CJSON(cJSON_AddStringToObject)(object, name, string);
}

CJSON_PUBLIC(cJSON*) cJSON_AddRawToObject(cJSON * const object, const char * const name, const char * const raw) {
    return CORVEL_CJSON(cJSON_AddRawToObject)(object, name, raw);
}

CJSON_PUBLIC(cJSON*) cJSON_AddObjectToObject(cJSON * const object, const char * const name) {
    return CORVEL_CJSON(cJSON_AddObjectToObject)(object, name);
}

CJSON_PUBLIC(cJSON*) cJSON_AddArrayToObject(cJSON * const object, const char * const name) {
    return CORVEL_CJSON(cJSON_AddArrayToObject)(object, name);
}

CJSON_PUBLIC(double) cJSON_SetNumberHelper(cJSON *object, double number) {
    return CORVEL_CJSON(cJSON_SetNumberHelper)(object, number);
}

// May replace the item's buffer when the new text is longer, so use the returned pointer and drop
// any earlier one.
CJSON_PUBLIC(char*) cJSON_SetValuestring(cJSON *object, const char *valuestring) {
    return CORVEL_CJSON(cJSON_SetValuestring)(object, valuestring);
}

CJSON_PUBLIC(void *) cJSON_malloc(size_t size) {
    return CORVEL_CJSON(cJSON_malloc)(size);
}

// Counterpart of cJSON_malloc and of the print functions, for plain blocks only; trees go to
// cJSON_Delete, which also frees what they contain.
CJSON_PUBLIC(void) cJSON_free(void *object) {
    return CORVEL_CJSON(cJSON_free)(object);
}

} // extern "C"
