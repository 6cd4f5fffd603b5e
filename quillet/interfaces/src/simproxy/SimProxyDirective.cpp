/*
 * Carries a directive between processes as seven strings in a fixed order. The members hold UTF-8
 * and the wire holds UTF-16, so each string is converted once on the way out and once on the way
 * in. The parcel has no field tags and no count, which means that the member lists in
 * writeToParcel and readFromParcel must stay identical and change together in both processes.
 */
#include <com/talvane/quillet/interfaces/SimProxyDirective.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

SimProxyDirective::SimProxyDirective(const std::string& directiveNamespace,
                                     const std::string& name, const std::string& instance,
                                     const std::string& keys, const std::string& payload,
                                     const std::string& payloadVersion,
                                     const std::string& eventCorrelationToken)
    : mNamespace(directiveNamespace),
      mName(name),
      mInstance(instance),
      mKeys(keys),
      mPayload(payload),
      mPayloadVersion(payloadVersion),
      mEventCorrelationToken(eventCorrelationToken) {}

android::status_t SimProxyDirective::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    for (const std::string* text : {&mNamespace, &mName, &mInstance, &mKeys, &mPayload,
                                    &mPayloadVersion, &mEventCorrelationToken}) {
        android::status_t result = parcel->writeString16(internal::toUtf16(*text));
        if (result != android::OK) return result;
    }
    return android::OK;
}

android::status_t SimProxyDirective::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    // Members are replaced one by one, so a failure leaves a mix: if the third string cannot be
    // read, mNamespace and mName are new while mInstance and the later ones keep their old values.
    for (std::string* text : {&mNamespace, &mName, &mInstance, &mKeys, &mPayload,
                              &mPayloadVersion, &mEventCorrelationToken}) {
        android::String16 value;
        android::status_t result = parcel->readString16(&value);
        if (result != android::OK) return result;
        *text = internal::toUtf8(value);
    }
    return android::OK;
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
