#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include <utils/String8.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {
namespace internal {

std::string toUtf8(const android::String16& text) {
    // String8's buffer ends at the first NUL of the text, which is where the wire text ends for us.
    android::String8 utf8(text);
    return std::string(utf8.string());
}

android::String16 toUtf16(const std::string& text) {
    return android::String16(text.data(), text.size());
}

android::status_t writeRecord(android::Parcel* parcel, const android::Parcelable& record) {
    android::status_t result = parcel->writeInt32(1);
    if (result != android::OK) return result;
    return record.writeToParcel(parcel);
}

android::status_t readRecord(const android::Parcel& parcel, android::Parcelable* record) {
    int32_t present = 0;
    android::status_t result = parcel.readInt32(&present);
    if (result != android::OK) return result;
    if (present == 0) return android::UNEXPECTED_NULL;
    return record->readFromParcel(&parcel);
}

android::status_t readRecordCount(const android::Parcel& parcel, int32_t* count) {
    int32_t value = 0;
    android::status_t result = parcel.readInt32(&value);
    if (result != android::OK) return result;
    if (value < 0) return android::UNEXPECTED_NULL;
    // Every element brings at least its presence marker, so a larger count cannot be honest and
    // must not size an allocation.
    if (static_cast<size_t>(value) > parcel.dataAvail() / sizeof(int32_t)) {
        return android::NO_MEMORY;
    }
    *count = value;
    return android::OK;
}

android::binder::Status nullOutput(const char* method) {
    return android::binder::Status::fromExceptionCode(
            android::binder::Status::EX_NULL_POINTER,
            android::String8::format("%s:nullOutput", method));
}

android::status_t finishTransaction(android::status_t result, android::Parcel* reply) {
    if (result != android::UNEXPECTED_NULL) return result;
    reply->setDataSize(0);
    reply->setDataPosition(0);
    return android::binder::Status::fromExceptionCode(android::binder::Status::EX_NULL_POINTER)
            .writeToParcel(reply);
}

} // namespace internal
} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
