/*
 * Keeps a UUID as two signed 64-bit halves and converts it to and from a Parcel and text. On the
 * wire the class name comes before the two halves, and the reader refuses a record under another
 * name. Parsing reports bad text by logging it and returning a default UUID, so callers get no
 * separate error value.
 */
#include <android/os/ParcelUuid.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <android/log.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace android {
namespace os {
namespace {

constexpr const char* kTag = "ParcelUuid";
constexpr const char* kClassName = "android.os.ParcelUuid";
// The canonical text is 36 characters; a little slack still catches a trailing extra piece.
constexpr size_t kMaxParsedLength = 39;
constexpr size_t kPieces = 5;

using com::talvane::quillet::interfaces::internal::toUtf8;

} // namespace

ParcelUuid::ParcelUuid(int64_t mostSigBits, int64_t leastSigBits)
    : mMostSigBits(mostSigBits), mLeastSigBits(leastSigBits) {}

android::status_t ParcelUuid::writeToParcel(android::Parcel* parcel) const {
    if (parcel == nullptr) return android::BAD_VALUE;
    // The name must match what readFromParcel compares against, because it is checked before
    // either half is read.
    android::status_t result = parcel->writeString16(android::String16(kClassName));
    if (result == android::OK) result = parcel->writeInt64(mMostSigBits);
    if (result == android::OK) result = parcel->writeInt64(mLeastSigBits);
    return result;
}

android::status_t ParcelUuid::readFromParcel(const android::Parcel* parcel) {
    if (parcel == nullptr) return android::BAD_VALUE;
    android::String16 className;
    android::status_t result = parcel->readString16(&className);
    if (result != android::OK) return result;
    std::string name = toUtf8(className);
    if (name != kClassName) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "readFromParcel:invalidClass=%s",
                            name.c_str());
        return android::BAD_TYPE;
    }
    // Each half is read straight into its field, so the value should be used only after OK: a
    // failure at the second half comes when the first has already changed.
    result = parcel->readInt64(&mMostSigBits);
    if (result != android::OK) return result;
    return parcel->readInt64(&mLeastSigBits);
}

std::string ParcelUuid::toString() const {
    // The text takes 37 characters plus the terminator. It is two hex numbers, not the canonical
    // five groups, so fromString does not accept it back.
    char text[40];
    snprintf(text, sizeof(text), "0x%016llX-0x%016llX",
             static_cast<unsigned long long>(mMostSigBits),
             static_cast<unsigned long long>(mLeastSigBits));
    return text;
}

ParcelUuid ParcelUuid::fromString(const std::string& text) {
    const std::string work = text.substr(0, kMaxParsedLength);
    std::vector<uint64_t> values;
    size_t start = 0;
    // The limit lets a sixth piece be parsed, so that the count check after the loop can reject
    // it. Empty pieces between dashes are skipped and do not count.
    while (start <= work.size() && values.size() <= kPieces) {
        size_t end = work.find('-', start);
        if (end == std::string::npos) end = work.size();
        if (end > start) {
            const std::string piece = work.substr(start, end - start);
            // strtoll sets errno on failure but does not clear it on success, so an old error
            // would otherwise be taken for one of this piece.
            errno = 0;
            char* stop = nullptr;
            long long value = strtoll(piece.c_str(), &stop, 16);
            int error = errno;
            if (error != 0 &&
                ((error == ERANGE && (value == LLONG_MAX || value == LLONG_MIN)) || value == 0)) {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "fromString:UUIDStringParseErr=%d",
                                    error);
                return ParcelUuid();
            }
            // No digit was consumed, as with "zz". A piece that starts with hex digits passes and
            // is read up to the first other character.
            if (stop == piece.c_str()) {
                __android_log_print(ANDROID_LOG_ERROR, kTag, "fromString:invalidUUIDString=%s",
                                    text.c_str());
                return ParcelUuid();
            }
            values.push_back(static_cast<uint64_t>(value));
        }
        start = end + 1;
    }
    if (values.size() != kPieces) {
        __android_log_print(ANDROID_LOG_ERROR, kTag, "fromString:invalidUUIDString=%s",
                            text.c_str());
        return ParcelUuid();
    }
    // Unsigned arithmetic: pieces are not limited to their canonical width, so the shifts may
    // carry bits out of the top, which must wrap rather than overflow.
    const uint64_t most = (((values[0] << 16) | values[1]) << 16) | values[2];
    const uint64_t least = (values[3] << 48) | values[4];
    return ParcelUuid(static_cast<int64_t>(most), static_cast<int64_t>(least));
}

// Mixes the low 32 bits of both halves. Equal UUIDs get equal hashes, as hashed containers
// require; UUIDs that differ only in the upper 32 bits of a half share one and are told apart by
// comparison.
size_t ParcelUuidHasher::operator()(const ParcelUuid& uuid) const {
    const auto most = static_cast<uint32_t>(static_cast<uint64_t>(uuid.getMostSignificantBits()));
    const auto least = static_cast<uint32_t>(static_cast<uint64_t>(uuid.getLeastSignificantBits()));
    return most ^ least;
}

} // namespace os
} // namespace android
