/*
 * Carries an event between processes as eight strings followed by an int32 flag. The strings are
 * UTF-8 in the members and UTF-16 in the parcel, and nothing on the wire names a field, so writing
 * and reading must use the same order. That order is not the one SimProxyDirective uses: here the
 * payload version comes before the instance.
 */
#include <com/talvane/quillet/interfaces/SimProxyEvent.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {
namespace {

// Changes the target only after a successful read, so a field that fails keeps its old value.
android::status_t readText(const android::Parcel& parcel, std::string* text) {
    android::String16 value;
    android::status_t result = parcel.readString16(&value);
    if (result == android::OK) *text = internal::toUtf8(value);
    return result;
}

} // namespace

SimProxyEvent::SimProxyEvent(const std::string& eventNamespace, const std::string& name,
                             const std::string& payloadVersion, const std::string& instance,
                             const std::string& eventCorrelationToken,
                             const std::string& endpointId, const std::string& payload,
                             const std::string& uri, bool deviceContextIncluded)
    : mNamespace(eventNamespace),
      mName(name),
      mPayloadVersion(payloadVersion),
      mInstance(instance),
      mEventCorrelationToken(eventCorrelationToken),
      mEndpointId(endpointId),
      mPayload(payload),
      mUri(uri),
      mDeviceContextIncluded(deviceContextIncluded) {}

// The four literals stand for payloadVersion, instance, eventCorrelationToken and endpointId, in
// that order. All are strings, so a misplaced argument would compile unnoticed.
SimProxyEvent::SimProxyEvent(const std::string& eventNamespace, const std::string& name,
                             const std::string& payload, const std::string& uri,
                             bool deviceContextIncluded)
    : SimProxyEvent(eventNamespace, name, "", "", "", "", payload, uri, deviceContextIncluded) {}

android::status_t SimProxyEvent::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    for (const std::string* text : {&mNamespace, &mName, &mPayloadVersion, &mInstance,
                                    &mEventCorrelationToken, &mEndpointId, &mPayload, &mUri}) {
        android::status_t result = parcel->writeString16(internal::toUtf16(*text));
        if (result != android::OK) return result;
    }
    // Reached only when all eight strings were written, so the flag is always the ninth value.
    return parcel->writeInt32(mDeviceContextIncluded ? 1 : 0);
}

// A failed read does not undo the fields already replaced; the object should be dropped when the
// result is not OK.
android::status_t SimProxyEvent::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    for (std::string* text : {&mNamespace, &mName, &mPayloadVersion, &mInstance,
                              &mEventCorrelationToken, &mEndpointId, &mPayload, &mUri}) {
        android::status_t result = readText(*parcel, text);
        if (result != android::OK) return result;
    }
    int32_t flag = 0;
    android::status_t result = parcel->readInt32(&flag);
    if (result != android::OK) return result;
    // Only 1 reads as true: a flag of 2 or -1 gives false.
    mDeviceContextIncluded = flag == 1;
    return android::OK;
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
