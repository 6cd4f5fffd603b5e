// Bulk-data transfers in both directions through the stack's bulk-data client and server.
#include "Delivery.h"

#include <cstring>
#include <memory>
#include <new>

namespace android {
namespace {

// Moves bulk data, manifests and their identifiers between a managed manager and the stack's
// client and server interfaces. Natives copy managed arrays into fixed-size records, refuse what
// does not fit, and return either a bridge failure or the stack's own result. Events come back
// through the Bulk_ handlers, which check the thread and receiver first, then lengths, then build
// Java arrays and call the object bound in sManager. The method table must be looked up before
// initBulkDataNative installs those handlers. A failure part way drops the whole event or request,
// so neither side sees a partial one.
constexpr const char* kTag = "KiroNativeJNI";
constexpr const char* kClass = "com/talvane/server/talvanekiro/BulkDataManager";
constexpr const char* kManifestClass = "talvane/talvanekiro/BulkDataManifest";
// The manifest count travels as 8 bits.
constexpr jint kMaxManifests = UINT8_MAX;

kirojni::ManagedReceiver sManager;

// Each value is the row number of its method in kCallbacks, so both lists must change together.
// kManifestRequested is 7 and picks the last row, whose signature differs from that of its
// neighbours.
enum Method {
    kManifestReceived,
    kTransferStateChanged,
    kDataReceived,
    kDataAvailable,
    kDataRequested,
    kBlockSent,
    kTransferCompleted,
    kManifestRequested,
};
const kirojni::CallbackMethod kCallbacks[] = {
    {"manifestReceivedCallback", "(II[Ltalvane/talvanekiro/BulkDataManifest;)V"},
    {"transferStateChangedCallback", "(II[BII)V"},
    {"dataReceivedCallback", "(II[BIII[B[B)V"},
    {"dataAvailableCallback", "(II[BI)V"},
    {"dataRequestedCallback", "(II[BIIZ)V"},
    {"blockSentCallback", "(II[BIII)V"},
    {"transferCompletedCallback", "(II[BII[B)V"},
    {"manifestRequestedCallback", "(III[B)V"},
};
// The template size equals the number of rows in kCallbacks and of values in Method, and has to
// grow with them.
kirojni::CallbackMethods<8> sMethods(kTag, kCallbacks);

// Used to ask for manifests and data, to report completion and to stop a transfer; the sending
// side goes through server().
const zelKIRO_bulkDataClientInterface_t* client() {
    return zelKIRO_getBulkDataClientInterfaces();
}
const zelKIRO_bulkDataServerInterface_t* server() {
    return zelKIRO_getBulkDataServerInterfaces();
}

// ---- arguments from the managed side ----

// Fills an identifier record; 0, or the bridge's failure after logging.
jint readIdentifier(JNIEnv* env, jbyteArray array, jint category, const char* name,
                    const char* unreadableFormat, zelKIRO_bulkDataId_t* id) {
    // Clears the whole record, so the bytes after a short identifier are zero and not leftovers
    // from the native's stack frame.
    std::memset(id, 0, sizeof *id);
    kirojni::ByteArrayReader bytes(env, array);
    // The length is tested before the contents, so an oversized identifier is reported as too
    // long, and the copy below can never overrun id->id.
    if (bytes.length() > sizeof id->id) {
        KIRO_LOGE(kTag, "%s: bulk identifier is invalid", name);
        return kirojni::kResultTooLong;
    }
    // An identifier is required, so having no readable bytes is a failure here, whereas Optional
    // accepts a null array as simply absent.
    if (bytes.data() == nullptr) {
        KIRO_LOGE(kTag, unreadableFormat, name);
        return kirojni::kResultNoMemory;
    }
    id->category = static_cast<uint32_t>(category);
    // The narrowing is lossless after the size check above. A 4-byte identifier gives length 4,
    // fills id[0] to id[3] and leaves the rest zero.
    id->length = static_cast<uint16_t>(bytes.size());
    std::memcpy(id->id, bytes.data(), bytes.size());
    return 0;
}

// The two lines of an optional buffer that is too long or cannot be read, each with a %s for
// the native's name.
struct BufferLines {
    const char* tooLong;
    const char* unreadable;
};

// An optional length-prefixed buffer from a managed array. pointer stays null for a null or
// empty array; otherwise it points at buffer, filled.
template <typename Buffer>
struct Optional {
    // Stays inside the object, so it lives as long as the native's local Optional, which covers
    // the stack call that uses pointer.
    Buffer buffer;
    // Points into this same object. A copied Optional would still point at the original's buffer,
    // which is why helpers take it by pointer.
    const Buffer* pointer = nullptr;

    // 0, or the bridge's failure after logging.
    jint read(JNIEnv* env, jbyteArray array, const char* name, const BufferLines& lines) {
        // Reset before anything can fail, so a null, empty or rejected array never leaves an
        // earlier address behind.
        pointer = nullptr;
        std::memset(&buffer, 0, sizeof buffer);
        if (array == nullptr) return 0;
        kirojni::ByteArrayReader bytes(env, array);
        // Keeps the memcpy below within buffer.data, and makes the later cast of the length to 16
        // bits follow a bound on the field.
        if (bytes.length() > sizeof buffer.data) {
            KIRO_LOGE(kTag, lines.tooLong, name);
            return kirojni::kResultTooLong;
        }
        // A failed read is told apart from an empty array here; without this test it could pass as
        // an absent option and the request would go out incomplete.
        if (bytes.failed()) {
            KIRO_LOGE(kTag, lines.unreadable, name);
            return kirojni::kResultNoMemory;
        }
        // An empty array counts as no buffer at all, so the stack gets the same null pointer as
        // for a null array.
        if (bytes.size() == 0) return 0;
        buffer.length = static_cast<uint16_t>(bytes.size());
        std::memcpy(buffer.data, bytes.data(), bytes.size());
        // Set last, once the length and bytes are in place, so a non-null pointer means a filled
        // buffer.
        pointer = &buffer;
        return 0;
    }
};

// Each format takes exactly one %s, because the log calls pass the native's name as their only
// argument. The same holds for the other line pairs and the two identifier formats below.
constexpr BufferLines kOptionsLines = {"%s: bulk manifest option is invalid",
                                       "%s: failed to allocate bulk manifest options is null"};
constexpr BufferLines kChecksumLines = {"%s: bulk checksum is invalid",
                                        "%s: failed to allocate bulk checksum is null"};
constexpr BufferLines kCategoryDataLines = {"%s: bulk category data is invalid",
                                            "%s: failed to allocation bulk manifest category data"};
constexpr BufferLines kMetadataLines = {"%s: bulk metadata is invalid",
                                        "%s: failed to allocate bulk metadata is null"};

constexpr const char* kIdUnreadable = "%s: failed to allocate bulk data id is null";
constexpr const char* kManifestIdUnreadable = "%s: failed to allocation bulk manifest id";

// The identifier and then the optional buffer that several natives take; 0, or the bridge's
// failure for the first that fails, after logging.
template <typename Buffer>
jint readIdentifierAndBuffer(JNIEnv* env, const char* name, jbyteArray identifier, jint category,
                             const char* idUnreadable, zelKIRO_bulkDataId_t* id, jbyteArray array,
                             const BufferLines& lines, Optional<Buffer>* buffer) {
    // The identifier goes first, so when both arguments are bad the caller gets the identifier's
    // failure and the buffer is not read.
    if (jint failed = readIdentifier(env, identifier, category, name, idUnreadable, id))
        return failed;
    return buffer->read(env, array, name, lines);
}

// ---- handlers ----

// Identifier bytes of a header from the stack; null after logging when the header is missing,
// claims more than its 16 bytes, or the array cannot be made.
jbyteArray headerBytes(JNIEnv* env, const zelKIRO_bulkDataId_t* header, const char* name) {
    if (header == nullptr) {
        KIRO_LOGE(kTag, "%s: bulkdata header is NULL", name);
        return nullptr;
    }
    // Taken once into a local, so the value that is checked is also the value that is copied.
    uint16_t length = header->length;
    // The length comes from the stack and is not trusted: 16 bytes fit, while a claim of 17 would
    // read past the identifier field, so it gives null and the caller drops the event.
    if (length > sizeof header->id) {
        KIRO_LOGE(kTag, "%s: bulk identifier length %u exceeds %zu", name, length,
                  sizeof header->id);
        return nullptr;
    }
    return kirojni::newByteArray(env, header->id, length, kTag, "bulkdata id allocation failed in %s",
                                 name);
}

// An optional options or checksum record as a byte array: true with no array for a null record,
// false (logged) when its length overruns the record or the array cannot be made.
template <typename Record>
bool optionalRecordBytes(JNIEnv* env, const Record* record, const char* what,
                         const char* allocationFailure, const char* name,
                         ScopedLocalRef<jbyteArray>* out) {
    // Leaves out untouched, which is null in the callers, so the managed method receives null for
    // a record the stack did not supply.
    if (record == nullptr) return true;
    uint16_t length = record->length;
    // Checked against the record's own array, since reading length bytes past it would copy
    // unrelated memory into the Java array.
    if (length > sizeof record->data) {
        KIRO_LOGE(kTag, "%s: %s length %u exceeds %zu", name, what, length, sizeof record->data);
        return false;
    }
    out->reset(kirojni::newByteArray(env, record->data, length, kTag, allocationFailure, name));
    return out->get() != nullptr;
}

// Every bulk-data handler makes its thread check and reaches its receiver before it looks at
// what the stack passed.
bool begin(kirojni::Delivery& delivery, Method method) {
    // The short circuit matters: the receiver is looked for only once the thread check has passed.
    // Callers must return on false before using the JNI environment.
    return delivery && delivery.reach(sManager, sMethods[method]);
}

// The same for a handler whose record the stack must pass: a null one drops the event with its
// own line, after the handler's name.
bool begin(kirojni::Delivery& delivery, Method method, const void* record,
           const char* nullFormat) {
    // The thread and receiver are checked first, so a null record is logged only for an event that
    // could have been delivered.
    if (!begin(delivery, method)) return false;
    if (record != nullptr) return true;
    KIRO_LOGE(kTag, nullFormat, delivery.name());
    return false;
}

// The handlers that pass a header: its identifier bytes and category come after the two leading
// ints, then the handler's own values.
template <typename... Values>
void deliverWithHeader(const char* name, Method method, uint8_t clientId, uint16_t handle,
                       const zelKIRO_bulkDataId_t* header, Values... values) {
    // The Delivery is created before the array and so destroyed after it, which lets the id
    // reference be released while the delivery still exists.
    kirojni::Delivery delivery(kTag, name);
    if (!begin(delivery, method)) return;
    ScopedLocalRef<jbyteArray> id(delivery.env(), headerBytes(delivery.env(), header, name));
    // A non-null array also proves that header is not null, so header->category can be read below
    // without another test.
    if (id.get() == nullptr) return;
    // The fixed part matches the "(II[BI" that opens each signature used with this helper; values
    // must follow in the order of the rest and already be JNI types, which is why the callers cast
    // them.
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), id.get(),
                  static_cast<jint>(header->category), values...);
}

void Bulk_ManifestReceived_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                              zelKIRO_bulkManifestList_t* list) {
    kirojni::Delivery delivery(kTag, "Bulk_ManifestReceived_cb");
    if (!begin(delivery, kManifestReceived, list, "%s: manifest is null")) return;
    const char* const kName = delivery.name();
    JNIEnv* env = delivery.env();
    KIRO_LOGD(kTag, "%s count = %d", kName, list->count);
    // The class is looked up for each event and held by a local reference, so nothing has to be
    // released globally.
    ScopedLocalRef<jclass> manifestClass(env, env->FindClass(kManifestClass));
    if (manifestClass.get() == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable to find BulkDataManifest class");
        return;
    }
    // The three-argument constructor takes identifier, category and category data; the
    // two-argument one is for entries without data.
    jmethodID withData = env->GetMethodID(manifestClass.get(), "<init>", "([BI[B)V");
    // Looked up only if the first was found, because a failed GetMethodID leaves an exception
    // pending and a second lookup must not run with it. One test of withoutData then covers both.
    jmethodID withoutData =
        withData != nullptr ? env->GetMethodID(manifestClass.get(), "<init>", "([BI)V") : nullptr;
    if (withoutData == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable find constructor for BulkDataManifest");
        return;
    }
    // Sized by the stack's count and filled with null; every slot is set before delivery, because
    // any failure in the loop returns first.
    ScopedLocalRef<jobjectArray> manifests(
        env, env->NewObjectArray(list->count, manifestClass.get(), nullptr));
    if (manifests.get() == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "Unable allocate array for BulkDataManifest");
        return;
    }
    // The references made in a pass are released at its end, so a long list does not pile up local
    // references. With a count of 0 the loop is skipped and an empty array is delivered.
    for (int i = 0; i < list->count; ++i) {
        const zelKIRO_bulkManifest_t& entry = list->entries[i];
        uint16_t idLength = entry.id.length;
        uint16_t dataLength = entry.categoryData.length;
        // Both lengths are checked before either array is made. One oversized entry drops the
        // entire event, not just that entry, so managed code never gets a list with gaps.
        if (idLength > sizeof entry.id.id || dataLength > sizeof entry.categoryData.data) {
            KIRO_LOGE(kTag, "%s: manifest %d exceeds its record", kName, i);
            return;
        }
        ScopedLocalRef<jbyteArray> id(env, kirojni::newByteArray(env, entry.id.id, idLength, kTag,
                                                                 "%s", "bulk data identifier allocation failed"));
        if (id.get() == nullptr) return;
        jint category = static_cast<jint>(entry.id.category);
        ScopedLocalRef<jobject> manifest(env, nullptr);
        // A data length of 0 picks the constructor without data, so managed code sees a missing
        // value through that path and not an empty array.
        if (dataLength != 0) {
            ScopedLocalRef<jbyteArray> data(
                env, kirojni::newByteArray(env, entry.categoryData.data, dataLength, kTag, "%s",
                                           "bulk manifest category specific data allocation failed"));
            if (data.get() == nullptr) return;
            manifest.reset(
                env->NewObject(manifestClass.get(), withData, id.get(), category, data.get()));
        } else {
            manifest.reset(env->NewObject(manifestClass.get(), withoutData, id.get(), category));
        }
        // NewObject gives null when the constructor throws; that exception has to be cleared
        // before control leaves for code that makes further JNI calls.
        if (manifest.get() == nullptr) {
            kirojni::clearPending(env);
            KIRO_LOGE(kTag, "Unable allocation bulk data manifest entry");
            return;
        }
        // The array now keeps the manifest alive, so the local reference can go at the end of the
        // pass.
        env->SetObjectArrayElement(manifests.get(), i, manifest.get());
    }
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), manifests.get());
}

void Bulk_TransferStateChanged_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                                  zelKIRO_bulkDataId_t* header, int32_t state) {
    deliverWithHeader("Bulk_TransferStateChanged_cb", kTransferStateChanged, clientId, handle,
                      header, static_cast<jint>(state));
}

void Bulk_DataReceived_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                          zelKIRO_bulkDataBlock_t* block) {
    kirojni::Delivery delivery(kTag, "Bulk_DataReceived_cb");
    if (!begin(delivery, kDataReceived, block, "%s: data block is null")) return;
    const char* const kName = delivery.name();
    JNIEnv* env = delivery.env();
    // A null pointer is fine for an empty block, but a null pointer with a length would make the
    // array copy read from address zero.
    if (block->data == nullptr && block->dataLength != 0) {
        KIRO_LOGE(kTag, "%s: %u bytes announced without data", kName, block->dataLength);
        return;
    }
    uint16_t metadataLength = block->metadata.length;
    // The plain checks come before any Java array is made, so a malformed block costs no
    // allocation.
    if (metadataLength > sizeof block->metadata.data) {
        KIRO_LOGE(kTag, "%s: metadata length %u exceeds %zu", kName, metadataLength,
                  sizeof block->metadata.data);
        return;
    }
    // The identifier is a member of the block, so the missing-header case cannot occur; null here
    // means a bad length or a failed allocation.
    ScopedLocalRef<jbyteArray> id(env, headerBytes(env, &block->id, kName));
    if (id.get() == nullptr) return;
    ScopedLocalRef<jbyteArray> data(
        env, kirojni::newByteArray(env, block->data, block->dataLength, kTag,
                                   "bulkdata allocation failed in %s", kName));
    if (data.get() == nullptr) return;
    // The metadata record is embedded in the block and not pointed to, so there is no absent case
    // as with options: a length of 0 takes this same path.
    ScopedLocalRef<jbyteArray> metadata(
        env, kirojni::newByteArray(env, block->metadata.data, metadataLength, kTag,
                                   "bulkdata metadata allocation failed in %s", kName));
    if (metadata.get() == nullptr) return;
    // The two values go before the arrays, as "(II[BIII[B[B)V" demands: category, value1 and
    // value2 are the three ints after the identifier.
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), id.get(),
                  static_cast<jint>(block->id.category), static_cast<jint>(block->value1),
                  static_cast<jint>(block->value2), data.get(), metadata.get());
}

void Bulk_DataAvailable_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                           zelKIRO_bulkDataId_t* header) {
    // Passes no extra values, so the call ends at the category, exactly as in "(II[BI)V".
    deliverWithHeader("Bulk_DataAvailable_cb", kDataAvailable, clientId, handle, header);
}

void Bulk_ManifestRequested_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                               int32_t value, zelKIRO_bulkOptions_t* options) {
    constexpr const char* kName = "Bulk_ManifestRequested_cb";
    kirojni::Delivery delivery(kTag, kName);
    if (!begin(delivery, kManifestRequested)) return;
    ScopedLocalRef<jbyteArray> bytes(delivery.env(), nullptr);
    // With null options this succeeds and bytes stays null, so the request still reaches the
    // manager; only an overlong record or a failed allocation drops it.
    if (!optionalRecordBytes(delivery.env(), options, "options",
                             "bulkdata options allocation failed in %s", kName, &bytes))
        return;
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), static_cast<jint>(value),
                  bytes.get());
}

void Bulk_DataRequested_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                           zelKIRO_bulkDataId_t* header, int32_t value, uint8_t flag) {
    // Any non-zero flag becomes JNI_TRUE, so a 2 from the stack arrives as a proper Java boolean.
    deliverWithHeader("Bulk_DataRequested_cb", kDataRequested, clientId, handle, header,
                      static_cast<jint>(value), flag != 0 ? JNI_TRUE : JNI_FALSE);
}

void Bulk_BlockSent_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                       zelKIRO_bulkDataId_t* header, int32_t value1, int32_t value2) {
    // Both values are plain ints, so swapping them would still compile and still match the
    // signature; the order has to be kept by hand.
    deliverWithHeader("Bulk_BlockSent_cb", kBlockSent, clientId, handle, header,
                      static_cast<jint>(value1), static_cast<jint>(value2));
}

void Bulk_TransferCompleted_cb(void* /*context*/, uint8_t clientId, uint16_t handle,
                               zelKIRO_bulkDataId_t* header, int32_t value,
                               zelKIRO_bulkChecksum_t* checksum) {
    constexpr const char* kName = "Bulk_TransferCompleted_cb";
    // Written out instead of using deliverWithHeader, because the checksum array needs the
    // delivery's environment and can itself fail before the call.
    kirojni::Delivery delivery(kTag, kName);
    if (!begin(delivery, kTransferCompleted)) return;
    JNIEnv* env = delivery.env();
    ScopedLocalRef<jbyteArray> id(env, headerBytes(env, header, kName));
    if (id.get() == nullptr) return;
    ScopedLocalRef<jbyteArray> sum(env, nullptr);
    // A transfer without a checksum is still reported, with null as the last argument; a checksum
    // that overruns its record drops the event.
    if (!optionalRecordBytes(env, checksum, "checksum", "bulkdata checksum allocation failed in %s",
                             kName, &sum))
        return;
    // header is known to be non-null here, because headerBytes returned an array for it.
    delivery.call(static_cast<jint>(clientId), static_cast<jint>(handle), id.get(),
                  static_cast<jint>(header->category), static_cast<jint>(value), sum.get());
}

// ---- natives ----

void classBulkDataInitNative(JNIEnv* env, jclass clazz) {
    // Resolves the callbacks on the class that runs this native; the handlers index the result, so
    // it must come before initBulkDataNative.
    sMethods.lookup(env, clazz);
}

jboolean initBulkDataNative(JNIEnv* env, jobject) {
    // The manager is bound before either interface is given callbacks, since an event may only be
    // delivered to a bound receiver. On failure neither init runs.
    if (!kirojni::bindFeature(env, sManager, kTag, "initBulkDataNative", kClass,
                              "()Lcom/talvane/server/talvanekiro/BulkDataManager;",
                              866, 872))
        return JNI_FALSE;
    zelKIRO_bulkClientCallbacks_t clientCallbacks;
    clientCallbacks.manifest_received_cb = Bulk_ManifestReceived_cb;
    clientCallbacks.transfer_state_changed_cb = Bulk_TransferStateChanged_cb;
    clientCallbacks.data_received_cb = Bulk_DataReceived_cb;
    clientCallbacks.data_available_cb = Bulk_DataAvailable_cb;
    client()->init(&clientCallbacks, 0);
    // The server has its own table and its own init: requests from the other side arrive here,
    // while received manifests and data arrive through the client table above.
    zelKIRO_bulkServerCallbacks_t serverCallbacks;
    serverCallbacks.manifest_requested_cb = Bulk_ManifestRequested_cb;
    serverCallbacks.data_requested_cb = Bulk_DataRequested_cb;
    serverCallbacks.block_sent_cb = Bulk_BlockSent_cb;
    serverCallbacks.transfer_completed_cb = Bulk_TransferCompleted_cb;
    server()->init(&serverCallbacks, 0);
    return JNI_TRUE;
}

jint getBulkDataManifestNative(JNIEnv* env, jobject, jint clientId, jint handle, jint value,
                               jbyteArray options) {
    Optional<zelKIRO_bulkOptions_t> buffer;
    if (jint failed = buffer.read(env, options, "getBulkDataManifestNative", kOptionsLines))
        return failed;
    // The client id is narrowed to 8 bits and the handle to 16, here and in the natives below.
    // Callers must stay within 0 to 255 and 0 to 65535, because an id of 256 would reach the stack
    // as 0.
    return client()->getBulkDataManifest(static_cast<uint8_t>(clientId),
                                         static_cast<uint16_t>(handle), value, buffer.pointer);
}

jint requestBulkDataNative(JNIEnv* env, jobject, jint clientId, jint handle, jbyteArray identifier,
                           jint category, jint value, jboolean flag) {
    // Left unset here because readIdentifier clears and fills it; on failure the native returns
    // before the stack sees it.
    zelKIRO_bulkDataId_t id;
    if (jint failed = readIdentifier(env, identifier, category, "requestBulkDataNative",
                                     kIdUnreadable, &id))
        return failed;
    return client()->requestBulkData(static_cast<uint8_t>(clientId),
                                     static_cast<uint16_t>(handle), &id, value, flag ? 1 : 0);
}

jint notifyBulkDataCompletedNative(JNIEnv* env, jobject, jint clientId, jint handle,
                                   jbyteArray identifier, jint category, jbyteArray checksum) {
    zelKIRO_bulkDataId_t id;
    Optional<zelKIRO_bulkChecksum_t> sum;
    if (jint failed = readIdentifierAndBuffer(env, "notifyBulkDataCompletedNative", identifier,
                                              category, kIdUnreadable, &id, checksum,
                                              kChecksumLines, &sum))
        return failed;
    // sum.pointer is null when no checksum or an empty one was given, so the stack can tell that
    // case from a real checksum.
    return client()->notifyBulkDataCompleted(static_cast<uint8_t>(clientId),
                                             static_cast<uint16_t>(handle), &id, sum.pointer);
}

jint addBulkDataManifestNative(JNIEnv* env, jobject, jint clientId, jbyteArray identifier,
                               jint category, jbyteArray categoryData) {
    zelKIRO_bulkDataId_t id;
    Optional<zelKIRO_bulkCategoryData_t> data;
    if (jint failed = readIdentifierAndBuffer(env, "addBulkDataManifestNative", identifier,
                                              category, kManifestIdUnreadable, &id, categoryData,
                                              kCategoryDataLines, &data))
        return failed;
    // Takes no handle, unlike the transfer natives: the entry is added for a client and not for
    // one connection.
    return server()->addBulkDataManifest(static_cast<uint8_t>(clientId), &id, data.pointer);
}

jint removeBulkDataManifestNative(JNIEnv* env, jobject, jint clientId, jbyteArray identifier,
                                  jint category) {
    zelKIRO_bulkDataId_t id;
    if (jint failed = readIdentifier(env, identifier, category, "removeBulkDataManifestNative",
                                     kManifestIdUnreadable, &id))
        return failed;
    // Only the identifier and category select the entry, so they have to be the same as those
    // given when it was added.
    return server()->removeBulkDataManifest(static_cast<uint8_t>(clientId), &id);
}

// Releases the class references found for one call.
struct ManifestClasses {
    // Both references start as null, so an early return after a failed lookup releases only what
    // was found.
    explicit ManifestClasses(JNIEnv* env) : list(env, nullptr), manifest(env, nullptr) {}
    ScopedLocalRef<jclass> list;
    ScopedLocalRef<jclass> manifest;
};

// Fills one manifest entry from a managed BulkDataManifest; 0 or the bridge's failure.
jint readManifest(JNIEnv* env, jobject element, jclass manifestClass, jmethodID getIdentifier,
                  jmethodID getCategory, jmethodID getData, zelKIRO_bulkManifest_t* entry) {
    constexpr const char* kName = "sendBulkDataManifestNative";
    // A null element or another class would make the method calls below crash the process.
    if (element == nullptr || !env->IsInstanceOf(element, manifestClass)) {
        KIRO_LOGE(kTag, "%s(): list element is not a BulkDataManifest", kName);
        return kirojni::kResultTooLong;
    }
    // Each getter may throw; the next JNI call must not run with its exception pending.
    auto threw = [env] {
        // The test comes first because the common path has nothing to clear or log; true tells the
        // caller to discard the getter's result.
        if (!env->ExceptionCheck()) return false;
        env->ExceptionClear();
        KIRO_LOGE(kTag, "%s(): reading a manifest threw", kName);
        return true;
    };
    // Held in a scoped reference, as is the category data below, so a list of many entries does
    // not use up local references.
    ScopedLocalRef<jbyteArray> identifier(
        env, static_cast<jbyteArray>(env->CallObjectMethod(element, getIdentifier)));
    if (threw()) return kirojni::kResultNoMemory;
    // A thrown exception makes this return value meaningless, which is why it is not used until
    // the check on the next line has passed.
    jint category = env->CallIntMethod(element, getCategory);
    if (threw()) return kirojni::kResultNoMemory;
    ScopedLocalRef<jbyteArray> data(
        env, static_cast<jbyteArray>(env->CallObjectMethod(element, getData)));
    if (threw()) return kirojni::kResultNoMemory;
    // The identifier is required, so null refuses the entry; null category data is accepted
    // further down.
    if (identifier.get() == nullptr) return kirojni::kResultTooLong;
    {
        // The braces end this reader before the category data is opened, so only one array is held
        // at a time.
        kirojni::ByteArrayReader bytes(env, identifier.get());
        // Bounds the memcpy below. An identifier one byte too long refuses the entry rather than
        // being cut short, which would name different data.
        if (bytes.length() > sizeof entry->id.id) return kirojni::kResultTooLong;
        if (bytes.failed()) return kirojni::kResultNoMemory;
        entry->id.category = static_cast<uint32_t>(category);
        entry->id.length = static_cast<uint16_t>(bytes.size());
        std::memcpy(entry->id.id, bytes.data(), bytes.size());
    }
    // Null data leaves the length at 0, because the caller allocates its entries zeroed.
    if (data.get() != nullptr) {
        kirojni::ByteArrayReader bytes(env, data.get());
        if (bytes.length() > sizeof entry->categoryData.data) {
            KIRO_LOGE(kTag, "%s: bulk data category is invalid", kName);
            return kirojni::kResultTooLong;
        }
        if (bytes.failed()) {
            KIRO_LOGE(kTag, "%s: failed to allocation bulk manifest data", kName);
            return kirojni::kResultNoMemory;
        }
        // Fits 16 bits by the size check above, and is written together with the bytes it
        // describes.
        entry->categoryData.length = static_cast<uint16_t>(bytes.size());
        std::memcpy(entry->categoryData.data, bytes.data(), bytes.size());
    }
    return 0;
}

jint sendBulkDataManifestNative(JNIEnv* env, jobject, jint clientId, jint handle, jint value,
                                jobject list) {
    constexpr const char* kName = "sendBulkDataManifestNative";
    const auto id = static_cast<uint8_t>(clientId);
    const auto device = static_cast<uint16_t>(handle);
    ManifestClasses classes(env);
    // The methods come from the List interface rather than ArrayList, so that any list the
    // caller passes works instead of crashing the process.
    classes.list.reset(env->FindClass("java/util/List"));
    // Skipped when the List lookup failed, since FindClass must not be called with an exception
    // pending.
    if (classes.list.get() != nullptr) classes.manifest.reset(env->FindClass(kManifestClass));
    if (classes.list.get() == nullptr || classes.manifest.get() == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "%s(): FindClass returns null", kName);
        return kirojni::kResultTooLong;
    }
    // Each lookup runs only if the one before it succeeded, so no JNI call is made with an
    // exception pending. A failure anywhere turns all later ids null, and testing getData alone
    // covers the five.
    jmethodID get = env->GetMethodID(classes.list.get(), "get", "(I)Ljava/lang/Object;");
    jmethodID size = get ? env->GetMethodID(classes.list.get(), "size", "()I") : nullptr;
    jmethodID getIdentifier =
        size ? env->GetMethodID(classes.manifest.get(), "getIdentifier", "()[B") : nullptr;
    jmethodID getCategory =
        getIdentifier ? env->GetMethodID(classes.manifest.get(), "getCategory", "()I") : nullptr;
    jmethodID getData = getCategory ? env->GetMethodID(classes.manifest.get(),
                                                       "getCategorySpecificData", "()[B")
                                    : nullptr;
    if (getData == nullptr) {
        kirojni::clearPending(env);
        KIRO_LOGE(kTag, "%s(): Method returns null", kName);
        return kirojni::kResultTooLong;
    }

    // A null list keeps this 0 and is treated like an empty one.
    jint count = 0;
    if (list != nullptr) {
        count = env->CallIntMethod(list, size);
        // size() belongs to whatever list the caller passed and may throw; the exception is
        // cleared and becomes an error code.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return kirojni::kResultNoMemory;
        }
    }
    if (count <= 0) {
        KIRO_LOGD(kTag, "%s(): List manifests is empty", kName);
        // An empty list is still sent, as a count of 0 with no entries, and is not treated as an
        // error.
        return server()->sendBulkDataManifest(id, device, value, 0, nullptr);
    }
    // Without this limit the cast in the final call would wrap: 256 manifests would be announced
    // as 0, and 257 as 1.
    if (count > kMaxManifests) {
        KIRO_LOGE(kTag, "%s(): %d manifests exceed %d", kName, count, kMaxManifests);
        return kirojni::kResultTooLong;
    }
    // The trailing parentheses zero every entry, which readManifest relies on for entries without
    // category data. The nothrow form gives null on exhaustion, so no C++ exception crosses into
    // the managed caller.
    std::unique_ptr<zelKIRO_bulkManifest_t[]> entries(
        new (std::nothrow) zelKIRO_bulkManifest_t[count]());
    if (!entries) return kirojni::kResultNoMemory;
    for (jint i = 0; i < count; ++i) {
        // Released at the end of each pass, so at most one list element is held, whatever the
        // count.
        ScopedLocalRef<jobject> element(env, env->CallObjectMethod(list, get, i));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return kirojni::kResultNoMemory;
        }
        // The first bad element ends the request before anything is sent, and the entries are
        // freed on return. With three elements and a fault in the second, the third is never read.
        if (jint failed = readManifest(env, element.get(), classes.manifest.get(), getIdentifier,
                                       getCategory, getData, &entries[i]))
            return failed;
    }
    // The count is between 1 and 255 here, so the cast is exact. entries keeps ownership and frees
    // the array after the call returns.
    return server()->sendBulkDataManifest(id, device, value, static_cast<uint8_t>(count),
                                          entries.get());
}

jint startBulkDataTransferNative(JNIEnv* env, jobject, jint clientId, jint handle,
                                 jbyteArray identifier, jint category, jint value1, jint value2,
                                 jbyteArray metadata) {
    zelKIRO_bulkDataId_t id;
    Optional<zelKIRO_bulkMetadata_t> data;
    if (jint failed = readIdentifierAndBuffer(env, "startBulkDataTransferNative", identifier,
                                              category, kIdUnreadable, &id, metadata,
                                              kMetadataLines, &data))
        return failed;
    // id and data are locals of this native, so the pointers given to the stack are good only for
    // the length of this call.
    return server()->startBulkDataTransfer(static_cast<uint8_t>(clientId),
                                           static_cast<uint16_t>(handle), &id, value1, value2,
                                           data.pointer);
}

jint stopBulkDataTransferNative(JNIEnv*, jobject, jint clientId, jint handle) {
    // Goes through the client interface, whereas starting a transfer goes through the server; no
    // identifier is passed, only client and handle.
    return client()->stopBulkDataTransfer(static_cast<uint8_t>(clientId),
                                          static_cast<uint16_t>(handle));
}

jint sendBulkDataBlockNative(JNIEnv* env, jobject, jint value, jbyteArray block) {
    kirojni::ByteArrayReader bytes(env, block);
    // A block needs readable bytes, so having none is reported as a failure and nothing is sent.
    if (bytes.data() == nullptr) {
        KIRO_LOGE(kTag, "%s: failed to allocate bulk data.", "sendBulkDataBlockNative");
        return kirojni::kResultNoMemory;
    }
    // The size is taken from the array itself, so there is no separate length to bound. It travels
    // as 32 bits, while value is cut to 16 and so must lie within 0 to 65535.
    return server()->sendBulkDataBlock(static_cast<uint16_t>(value),
                                       static_cast<uint32_t>(bytes.size()), kirojni::bytesOf(bytes));
}

jint notifyBulkDataAvailableNative(JNIEnv* env, jobject, jint clientId, jint handle,
                                   jbyteArray identifier, jint category) {
    zelKIRO_bulkDataId_t id;
    if (jint failed = readIdentifier(env, identifier, category, "notifyBulkDataAvailableNative",
                                     kIdUnreadable, &id))
        return failed;
    // Announces data by identifier and category alone; the contents are not passed here.
    return server()->notifyBulkDataAvailable(static_cast<uint8_t>(clientId),
                                             static_cast<uint16_t>(handle), &id);
}

// These strings must match both the managed declarations and the C++ parameters, which the casts
// keep the compiler from checking. "(II[BIII[B)I", for instance, is client, handle, identifier,
// category, two values and metadata, returning an int.
const JNINativeMethod kMethods[] = {
    {"classBulkDataInitNative", "()V", reinterpret_cast<void*>(classBulkDataInitNative)},
    {"initBulkDataNative", "()Z", reinterpret_cast<void*>(initBulkDataNative)},
    {"getBulkDataManifestNative", "(III[B)I", reinterpret_cast<void*>(getBulkDataManifestNative)},
    {"requestBulkDataNative", "(II[BIIZ)I", reinterpret_cast<void*>(requestBulkDataNative)},
    {"notifyBulkDataCompletedNative", "(II[BI[B)I",
     reinterpret_cast<void*>(notifyBulkDataCompletedNative)},
    {"addBulkDataManifestNative", "(I[BI[B)I", reinterpret_cast<void*>(addBulkDataManifestNative)},
    {"removeBulkDataManifestNative", "(I[BI)I",
     reinterpret_cast<void*>(removeBulkDataManifestNative)},
    {"sendBulkDataManifestNative", "(IIILjava/util/List;)I",
     reinterpret_cast<void*>(sendBulkDataManifestNative)},
    {"startBulkDataTransferNative", "(II[BIII[B)I",
     reinterpret_cast<void*>(startBulkDataTransferNative)},
    {"stopBulkDataTransferNative", "(II)I", reinterpret_cast<void*>(stopBulkDataTransferNative)},
    {"sendBulkDataBlockNative", "(I[B)I", reinterpret_cast<void*>(sendBulkDataBlockNative)},
    {"notifyBulkDataAvailableNative", "(II[BI)I",
     reinterpret_cast<void*>(notifyBulkDataAvailableNative)},
};

} // namespace

int register_android_server_bulkdata(JNIEnv* env) {
    // Links the table to kClass, and NELEM takes the count from the table itself, so a new row
    // needs no other change here.
    return jniRegisterNativeMethods(env, kClass, kMethods, NELEM(kMethods));
}

} // namespace android
