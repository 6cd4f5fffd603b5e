/*
 * Describes a piece of bulk data by a category, identifier bytes and optional category-specific
 * bytes, and carries it across binder. writeToParcel and readFromParcel must keep the same field
 * order, because the parcel holds no field names. The getters return copies, so callers cannot
 * alter the manifest through them.
 */
#include <talvane/talvanekiro/BulkDataManifest.h>

namespace talvane {
namespace talvanekiro {

BulkDataManifest::BulkDataManifest() : category(0) {}
BulkDataManifest::BulkDataManifest(const BulkDataManifest& other) = default;
// The parameters hide the members of the same name: inside the parentheses, identifier and
// category mean the arguments.
BulkDataManifest::BulkDataManifest(std::vector<uint8_t> identifier, int category)
    : identifier(std::move(identifier)), category(category) {}
BulkDataManifest::BulkDataManifest(std::vector<uint8_t> identifier, int category,
                                   std::vector<uint8_t> categorySpecificData)
    : identifier(std::move(identifier)),
      category(category),
      categorySpecificData(std::move(categorySpecificData)) {}
BulkDataManifest& BulkDataManifest::operator=(const BulkDataManifest& other) = default;
BulkDataManifest::~BulkDataManifest() = default;

android::status_t BulkDataManifest::writeToParcel(android::Parcel* parcel) const {
    parcel->writeInt32(category);
    parcel->writeByteVector(identifier);
    // This count tells the reader whether a vector follows. Three bytes give 3 and then a vector
    // with its own length of 3; an empty vector gives just 0.
    parcel->writeInt32(static_cast<int32_t>(categorySpecificData.size()));
    if (!categorySpecificData.empty()) parcel->writeByteVector(categorySpecificData);
    return android::OK;
}

android::status_t BulkDataManifest::readFromParcel(const android::Parcel* parcel) {
    parcel->readInt32(&category);
    parcel->readByteVector(&identifier);
    int32_t length = 0;
    parcel->readInt32(&length);
    // After a 0 no vector was written, and reading one anyway would consume whatever comes next in
    // the parcel, such as the following manifest in a list.
    if (length >= 1) parcel->readByteVector(&categorySpecificData);
    return android::OK;
}

std::vector<uint8_t> BulkDataManifest::getIdentifier() const { return identifier; }
int BulkDataManifest::getCategory() const { return category; }
std::vector<uint8_t> BulkDataManifest::getCategorySpecificData() const { return categorySpecificData; }
// Yields a fixed label without field values, so two different manifests look the same in a log.
android::String16 BulkDataManifest::toString() const { return android::String16("BulkDataManifest"); }

}  // namespace talvanekiro
}  // namespace talvane
