// Wire layouts and read rules of the accessory records.
#include "WireHelpers.h"

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/AccessoryFilter.h>
#include <talvane/talvanekiro/BulkDataManifest.h>
#include <talvane/talvanekiro/DiscoveredAccessory.h>
#include <talvane/talvanekiro/FeaturePropertySet.h>
#include <talvane/talvanekiro/FirmwareComponent.h>
#include <talvane/talvanekiro/FirmwareInformation.h>
#include <talvane/talvanekiro/KiroClientCallbackProxy.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <logcapture/LogCapture.h>
#include <android/log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace talvane::talvanekiro;
using android::Parcel;
using android::sp;
using android::String16;
using kiro::testing::Wire;
using kiro::testing::wordsOf;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// One row of the layout table. Records are kept as factories returning the Parcelable base, so a
// single table can mix record types and each call yields a fresh object that no earlier step has
// touched.
struct LayoutCase {
    const char* name;
    std::function<std::unique_ptr<android::Parcelable>()> make;
    // Has to build the same type as make: the test reads the expected words into this object and
    // then compares what it writes.
    std::function<std::unique_ptr<android::Parcelable>()> blank;
    Wire expected;
};

// Returns a factory rather than an object, and needs T to be default constructible. The
// unique_ptr<T> converts to the base pointer when the lambda is stored in the std::function.
template <typename T>
std::function<std::unique_ptr<android::Parcelable>()> blankOf() {
    return [] { return std::make_unique<T>(); };
}

// Shared by the layout table and ComponentsAreCopies, which relies on there being exactly three
// components. On the wire they come out as 3, 3, then a 1 ahead of each component's version and
// name; with no components a single 0 is written and no second count. The empty last name checks
// that an empty string still takes its place.
FirmwareInformation threeComponents() {
    FirmwareInformation info(4, String16("fw"), String16("en"));
    info.addComponent(FirmwareComponent(1, String16("a")));
    info.addComponent(FirmwareComponent(2, String16("bc")));
    info.addComponent(FirmwareComponent(3, String16("")));
    return info;
}

// Expected words are spelled out by hand instead of being taken from a writer, so a changed field
// order fails here even if reading and writing change together. Row names become part of the test
// names, so they must be unique and use only letters, digits and underscores.
std::vector<LayoutCase> layoutCases() {
    return {
            {"accessory", [] { return std::make_unique<Accessory>(7, 0x1201, String16("ab")); },
             blankOf<Accessory>(), Wire().i(7).i(0x1201).s("ab")},
            {"default_accessory", [] { return std::make_unique<Accessory>(); }, blankOf<Accessory>(),
             Wire().i(0).i(0).s("")},
            {"discovered_accessory_in_wire_order",
             [] {
                 // Constructor order differs from wire order: uuid, name, address, then the
                 // integers go in, but the four integers follow the uuid on the wire and the
                 // address precedes the name. Distinct values make any swap visible.
                 return std::make_unique<DiscoveredAccessory>(String16("u"), String16("nm"), String16("ad"), 11,
                                                              12, 13, 14, 2, std::vector<uint8_t>{7, 1, 2}, -60);
             },
             blankOf<DiscoveredAccessory>(),
             Wire().s("u").ints({11, 12, 13, 14}).s("ad").s("nm").i(2).bytes({7, 1, 2}).i(-60)},
            {"filter_both_sets_empty", [] { return std::make_unique<AccessoryFilter>(); },
             blankOf<AccessoryFilter>(), Wire().i(0)},
            {"filter_only_categories",
             [] {
                 // Expected 1, 2, 1, 3 reads as one set, tag 2 for categories, one element, value
                 // 3. An empty set is left out altogether, not written with a zero count.
                 return std::make_unique<AccessoryFilter>(std::unordered_set<int>{3}, std::unordered_set<int>{});
             },
             blankOf<AccessoryFilter>(), Wire().ints({1, 2, 1, 3})},
            {"filter_app_ids_come_first",
             [] {
                 // The app ids are the second constructor argument yet are written first: 2 sets,
                 // then tag 1 with one element 9, then tag 2 with one element 5. Each set holds a
                 // single element because unordered_set has no fixed iteration order, and the
                 // words are compared in order.
                 return std::make_unique<AccessoryFilter>(std::unordered_set<int>{5}, std::unordered_set<int>{9});
             },
             blankOf<AccessoryFilter>(), Wire().ints({2, 1, 1, 9, 2, 1, 5})},
            {"feature_properties",
             [] {
                 // Unlike the filter, there are no tags here: two lists follow each other, each
                 // led by its count, giving 2, 1, 2 and then 1, 3. Empty lists still write their
                 // counts, hence 0, 0 in the next row.
                 return std::make_unique<FeaturePropertySet>(std::vector<int>{1, 2}, std::vector<int>{3});
             },
             blankOf<FeaturePropertySet>(), Wire().ints({2, 1, 2, 1, 3})},
            {"empty_feature_properties", [] { return std::make_unique<FeaturePropertySet>(); },
             blankOf<FeaturePropertySet>(), Wire().ints({0, 0})},
            {"firmware_component", [] { return std::make_unique<FirmwareComponent>(2, String16("boot")); },
             blankOf<FirmwareComponent>(), Wire().i(2).s("boot")},
            {"firmware_without_components",
             [] { return std::make_unique<FirmwareInformation>(4, String16("fw"), String16("en")); },
             blankOf<FirmwareInformation>(), Wire().i(4).s("fw").s("en").i(0)},
            {"firmware_count_written_twice",
             [] { return std::make_unique<FirmwareInformation>(threeComponents()); },
             blankOf<FirmwareInformation>(),
             Wire().i(4).s("fw").s("en").i(3).i(3).i(1).i(1).s("a").i(1).i(2).s("bc").i(1).i(3).s("")},
            {"manifest_without_category_data",
             [] {
                 // The identifier is the first argument, but the category goes out first. Without
                 // category data the record ends in a 0 length and no array follows it.
                 return std::make_unique<BulkDataManifest>(std::vector<uint8_t>{1, 2}, 4);
             },
             blankOf<BulkDataManifest>(), Wire().i(4).bytes({1, 2}).i(0)},
            {"manifest_with_category_data",
             [] {
                 // The 2 before the last array is the size of the category data, written in
                 // addition to the array itself. Five identifier bytes do not fill whole words, so
                 // padding is exercised as well.
                 return std::make_unique<BulkDataManifest>(std::vector<uint8_t>{1, 2, 3, 4, 5}, 6,
                                                           std::vector<uint8_t>{9, 8});
             },
             blankOf<BulkDataManifest>(), Wire().i(6).bytes({1, 2, 3, 4, 5}).i(2).bytes({9, 8})},
    };
}

class KiroAidlRecordLayout : public ::testing::TestWithParam<LayoutCase> {};

// Writes the record and compares the words; reads those words back into a blank record, which
// must consume all of them and write the same words again.
TEST_P(KiroAidlRecordLayout, WritesExpectedWordsAndReadsThemBack) {
    const LayoutCase& c = GetParam();
    Parcel out;
    ASSERT_EQ(android::OK, c.make()->writeToParcel(&out));
    EXPECT_EQ(c.expected.words, wordsOf(out));

    // Filled from the table, not from the parcel just written, so the reader is checked on its own
    // and a writer error cannot hide a matching reader error.
    Parcel in;
    c.expected.fill(&in);
    std::unique_ptr<android::Parcelable> copy = c.blank();
    ASSERT_EQ(android::OK, copy->readFromParcel(&in));
    EXPECT_EQ(0u, in.dataAvail());
    // Writing the copy again exposes a field that was consumed from the parcel but not stored,
    // which the dataAvail check alone would miss.
    Parcel again;
    copy->writeToParcel(&again);
    EXPECT_EQ(c.expected.words, wordsOf(again));
}

INSTANTIATE_TEST_SUITE_P(Records, KiroAidlRecordLayout, ::testing::ValuesIn(layoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KiroAidlAccessoryRecord, AccessorsAndFixedAnswers) {
    Accessory a(7, 0x1201, String16("addr"));
    // Values are checked through a copy, so the copy constructor is covered along with the
    // accessors. Transport type and supported streams are not constructor arguments and answer 0.
    Accessory copy(a);
    EXPECT_EQ(7, copy.getDeviceId());
    EXPECT_EQ(0x1201, copy.getProductId());
    EXPECT_EQ(String16("addr"), copy.getAddress());
    EXPECT_EQ(0, copy.getTransportType());
    EXPECT_EQ(0, copy.getSupportedStreams());
    EXPECT_EQ(String16("Accessory"), copy.toString());
    EXPECT_EQ(String16("FeaturePropertySet"), FeaturePropertySet().toString());
    EXPECT_EQ(String16("BulkDataManifest"), BulkDataManifest().toString());
}

// A short parcel still reads as OK; what was there is taken, the rest stays as it was.
TEST(KiroAidlAccessoryRecord, ShortParcelKeepsTheFieldsItCannotRead) {
    Parcel in;
    // Only the device id is present. The product id and address reads find no data and leave 2 and
    // "keep" alone, so a caller cannot tell a truncated record from the returned status.
    Wire().i(42).fill(&in);
    Accessory a(1, 2, String16("keep"));
    EXPECT_EQ(android::OK, a.readFromParcel(&in));
    EXPECT_EQ(42, a.getDeviceId());
    EXPECT_EQ(2, a.getProductId());
    EXPECT_EQ(String16("keep"), a.getAddress());
}

// Expected answers for one beacon type and payload; an appId of -1 stands for no app id.
struct BeaconCase {
    int beaconType;
    std::vector<uint8_t> data;
    int appId;
    std::vector<uint8_t> appData;
    std::vector<uint8_t> productData;
};

TEST(KiroAidlDiscoveredAccessoryRecord, DerivedAdvertisementAccessors) {
    // Type 2 splits the payload: {7, 1, 2} gives app id 7 and app data {1, 2}. A lone byte is not
    // enough and gives -1 with no data. 0xfe must come back as 254, so the byte is widened without
    // a sign. Type 1 returns the whole payload as product data and no app id, and type 0 yields
    // neither.
    const BeaconCase cases[] = {
            {2, {7, 1, 2}, 7, {1, 2}, {}},     {2, {7}, -1, {}, {}},       {2, {0xfe, 0}, 0xfe, {0}, {}},
            {1, {7, 1, 2}, -1, {}, {7, 1, 2}}, {0, {7, 1, 2}, -1, {}, {}},
    };
    for (const BeaconCase& c : cases) {
        // Type and size together differ for each row, so the trace identifies the failing one.
        SCOPED_TRACE("beacon " + std::to_string(c.beaconType) + " size " + std::to_string(c.data.size()));
        DiscoveredAccessory d(String16("u"), String16("n"), String16("a"), 1, 2, 0, 0, c.beaconType, c.data, -50);
        EXPECT_EQ(c.appId, d.getAppId());
        EXPECT_EQ(c.appData, d.getAppData());
        EXPECT_EQ(c.productData, d.getProductData());
    }
}

TEST(KiroAidlDiscoveredAccessoryRecord, ConstructorOrderMapsToAccessors) {
    // Several neighbouring parameters share a type, so the compiler would accept swapped
    // arguments; distinct values catch that. The 14 has no accessor check here and is covered by
    // the layout row.
    DiscoveredAccessory d(String16("uuid"), String16("name"), String16("addr"), 11, 12, 13, 14, 1, {5}, -70);
    EXPECT_EQ(String16("uuid"), d.getUuid());
    EXPECT_EQ(String16("name"), d.getName());
    EXPECT_EQ(String16("addr"), d.getAddress());
    EXPECT_EQ(11, d.getVendorId());
    EXPECT_EQ(12, d.getProductId());
    EXPECT_EQ(13, d.getTransport());
    EXPECT_EQ(1, d.getBeaconType());
    EXPECT_EQ(-70, d.getRssi());
}

// Expected contents are listed as vectors and turned into sets before comparing, so their order
// does not matter.
struct FilterReadCase {
    const char* name;
    Wire wire;
    std::vector<int> categories;
    std::vector<int> apps;
};

TEST(KiroAidlAccessoryFilterRecord, ReadRules) {
    // The input is a set count, then for each set a tag, an element count and the elements; tag 1
    // fills the app ids and tag 2 the categories. An unknown tag ends the read instead of being
    // skipped: in 2, 7, 1, 5, 2, 1, 6 the 7 stops it, so the valid category 6 is never reached.
    // Missing elements are not replaced by zeros: 1, 1, 3, 4 yields just {4}.
    const FilterReadCase cases[] = {
            {"unknown_first_tag_stops", Wire().ints({2, 7, 1, 5, 2, 1, 6}), {}, {}},
            {"unknown_second_tag_keeps_first", Wire().ints({2, 1, 1, 9, 7, 1, 6}), {}, {9}},
            {"count_below_one_reads_nothing", Wire().ints({0, 1, 1, 9}), {}, {}},
            {"negative_count", Wire().ints({-3, 1, 1, 9}), {}, {}},
            {"duplicates_added_once", Wire().ints({1, 2, 4, 5, 5, 6, 5}), {5, 6}, {}},
            {"zero_or_negative_element_count", Wire().ints({2, 1, 0, 2, -4}), {}, {}},
            {"sets_added_in_any_order", Wire().ints({2, 2, 1, 3, 1, 2, 8, 9}), {3}, {8, 9}},
            {"truncated_elements", Wire().ints({1, 1, 3, 4}), {}, {4}},
            // A damaged count must not turn into a long run of failed reads.
            {"huge_element_count", Wire().ints({1, 2, 0x7fffffff, 4}), {4}, {}},
    };
    for (const FilterReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Parcel in;
        c.wire.fill(&in);
        AccessoryFilter f;
        // Timed because the result alone cannot show the difference: looping through 0x7fffffff
        // failed reads could also end with {4}. The steady clock is unaffected by changes to the
        // system time.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(android::OK, f.readFromParcel(&in));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        std::unordered_set<int> categories(c.categories.begin(), c.categories.end());
        std::unordered_set<int> apps(c.apps.begin(), c.apps.end());
        EXPECT_EQ(categories, f.getProductCategory());
        EXPECT_EQ(apps, f.getAppId());
    }
}

// The accessors hand out copies: changing one must not reach the record.
TEST(KiroAidlAccessoryFilterRecord, AccessorsReturnCopies) {
    AccessoryFilter f({1, 2}, {3});
    std::unordered_set<int> categories = f.getProductCategory();
    categories.insert(99);
    EXPECT_THAT(f.getProductCategory(), UnorderedElementsAre(1, 2));
    EXPECT_THAT(f.getAppId(), UnorderedElementsAre(3));
}

TEST(KiroAidlFeaturePropertySetRecord, ReadingTwiceAppendsBothReadings) {
    Parcel in;
    // Two records back to back: lists {1, 2} and {3}, then {4} and an empty one. Reading adds to
    // what the object holds, giving {1, 2, 4} and {3}, so an exact copy needs a blank object.
    Wire().ints({2, 1, 2, 1, 3}).ints({1, 4, 0}).fill(&in);
    FeaturePropertySet set;
    set.readFromParcel(&in);
    set.readFromParcel(&in);
    EXPECT_EQ(0u, in.dataAvail());
    Parcel out;
    set.writeToParcel(&out);
    EXPECT_EQ(Wire().ints({3, 1, 2, 4, 1, 3}).words, wordsOf(out));
}

TEST(KiroAidlFeaturePropertySetRecord, DamagedCountsAppendOnlyWhatIsThere) {
    Parcel in;
    // The first list takes the 5 and stops where the data ends. No second count is left to read,
    // so that list stays empty and the record writes 1, 5, 0.
    Wire().ints({0x7fffffff, 5}).fill(&in);
    FeaturePropertySet set;
    EXPECT_EQ(android::OK, set.readFromParcel(&in));
    Parcel out;
    set.writeToParcel(&out);
    EXPECT_EQ(Wire().ints({1, 5, 0}).words, wordsOf(out));
}

// Keeps list order, so one matcher can check the number of components and their sequence; a
// component left at its defaults shows up as 0.
std::vector<int> componentVersions(const FirmwareInformation& info) {
    std::vector<int> versions;
    for (const FirmwareComponent& c : info.getComponents()) versions.push_back(c.getVersion());
    return versions;
}

TEST(KiroAidlFirmwareInformationRecord, FirstCountZeroSkipsTheList) {
    Parcel in;
    // With a first count of 0 the reader expects no second count, so the well-formed list behind
    // it stays in the parcel for whatever is read next.
    Wire().i(1).s("f").s("l").i(0).ints({1, 1, 9}).s("x").fill(&in);
    FirmwareInformation info;
    info.readFromParcel(&in);
    EXPECT_EQ(0, info.getComponentCount());
    EXPECT_GT(in.dataAvail(), 0u);
}

// The list's own count decides how many components there are.
TEST(KiroAidlFirmwareInformationRecord, SecondCountDecides) {
    Parcel in;
    // The first count announces 1 and the second 2; both components are read, each after its own
    // presence word of 1. The first count only opens the list.
    Wire().i(1).s("f").s("l").i(1).i(2).i(1).i(5).s("a").i(1).i(6).s("b").fill(&in);
    FirmwareInformation info;
    info.readFromParcel(&in);
    EXPECT_THAT(componentVersions(info), ElementsAre(5, 6));
    EXPECT_EQ(String16("b"), info.getComponents()[1].getName());
}

TEST(KiroAidlFirmwareInformationRecord, NegativeSecondCountGivesNoComponentsButOk) {
    Parcel in;
    // The -1 ends the record with an empty list, and the first count of 2 is not reported either.
    // Version and locale were read before it and keep their values.
    Wire().i(1).s("f").s("l").i(2).i(-1).fill(&in);
    FirmwareInformation info;
    EXPECT_EQ(android::OK, info.readFromParcel(&in));
    EXPECT_EQ(0, info.getComponentCount());
    EXPECT_EQ(1, info.getVersion());
    EXPECT_EQ(String16("l"), info.getLocale());
}

// The read stops at the first missing element; the list keeps its announced size.
TEST(KiroAidlFirmwareInformationRecord, NullElementStopsTheList) {
    Parcel in;
    // Component 5 is read, then the 0 in place of a presence word ends the loop, leaving component
    // 6 unread. Since the list was already sized to 3, the two remaining slots hold default
    // components with version 0, and the component count alone does not show how many were really
    // read.
    Wire().i(1).s("f").s("l").i(3).i(3).i(1).i(5).s("a").i(0).i(1).i(6).s("b").fill(&in);
    FirmwareInformation info;
    EXPECT_EQ(android::OK, info.readFromParcel(&in));
    EXPECT_THAT(componentVersions(info), ElementsAre(5, 0, 0));
}

// A count far beyond the data must not allocate for it.
TEST(KiroAidlFirmwareInformationRecord, HugeCountIsBoundedByTheData) {
    Parcel in;
    Wire().i(1).s("f").s("l").i(1).i(0x7fffffff).i(1).i(5).s("a").fill(&in);
    FirmwareInformation info;
    EXPECT_EQ(android::OK, info.readFromParcel(&in));
    // Has to be an ASSERT, as element 0 is accessed below. The range 1 to 2 tolerates one default
    // element left at the point where the data ran out.
    ASSERT_GE(info.getComponentCount(), 1);
    EXPECT_LE(info.getComponentCount(), 2);
    EXPECT_EQ(5, info.getComponents()[0].getVersion());
}

TEST(KiroAidlFirmwareInformationRecord, ComponentsAreCopies) {
    FirmwareInformation info = threeComponents();
    std::vector<FirmwareComponent> components = info.getComponents();
    components.clear();
    EXPECT_EQ(3, info.getComponentCount());
}

TEST(KiroAidlBulkDataManifestRecord, ZeroLengthLeavesCategoryDataEmpty) {
    Parcel in;
    Wire().i(3).bytes({1}).i(0).bytes({9, 9}).fill(&in);
    BulkDataManifest m;
    m.readFromParcel(&in);
    EXPECT_EQ(3, m.getCategory());
    EXPECT_EQ(std::vector<uint8_t>{1}, m.getIdentifier());
    EXPECT_TRUE(m.getCategorySpecificData().empty());
    // A zero length means the array after it is not touched. Words are four bytes each, so exactly
    // the bytes of that array must still be available.
    EXPECT_EQ(Wire().bytes({9, 9}).words.size() * 4, in.dataAvail());
}

TEST(KiroAidlManagerConstants, ValuesAndAliases) {
    using M = TalvaneMobileAccessoryManager;
    // 255 still fits in one byte, which is why a raw category byte of 0xff can equal
    // PRODUCT_GENERIC in the advertisement table below.
    EXPECT_EQ(255, M::PRODUCT_GADGET);
    EXPECT_EQ(M::PRODUCT_GENERIC, M::PRODUCT_GADGET);
    EXPECT_EQ(M::MSG_PRIORITY_MED, M::MSG_PRIORITY_DEFAULT);
    EXPECT_EQ(6, M::STATUS_FAIL_UNABLE_TO_CONNECT);
    EXPECT_EQ(8, M::BULK_TRANSFER_STATUS_FAILED_UNKNOWN);
    EXPECT_EQ(10, M::ADV_OFFSET_PRODUCT_DATA);
    // Taking an address needs the out-of-line definitions the library exports.
    const int* status = &M::STATUS_FAIL_INVALID_PARAM;
    EXPECT_EQ(5, *status);
}

struct AdvertisementCase {
    std::vector<uint8_t> advertisement;
    int deviceMode;
    int productCategory;
};

TEST(KiroAidlAdvertisementFunctions, DeviceModeAndProductCategory) {
    using M = TalvaneMobileAccessoryManager;
    // The device mode comes from byte 5, so fewer than six bytes give STATUS_FAIL_INVALID_PARAM,
    // returned through the same int as the modes. The category comes from byte 2, or byte 3 when
    // that is 0, and needs four bytes: {0, 0, 2} is one short and gives PRODUCT_NONE despite its
    // 2. The two limits are independent, so a four-byte row has a category but no mode.
    const AdvertisementCase cases[] = {
            {{}, M::STATUS_FAIL_INVALID_PARAM, M::PRODUCT_NONE},
            {{0, 0, 2}, M::STATUS_FAIL_INVALID_PARAM, M::PRODUCT_NONE},
            {{0, 0, 0, 0, 0}, M::STATUS_FAIL_INVALID_PARAM, 0},
            {{0, 0, 0, 0, 0, 2}, M::DEVICE_MODE_RECONNECITON, 0},
            // A 0 category byte defers to the next byte.
            {{0, 0, 0, M::PRODUCT_HEALTH, 0, 1}, M::DEVICE_MODE_BLUETOOTH_DISCOVERABLE, M::PRODUCT_HEALTH},
            // Otherwise the category byte itself, comparable with the constants.
            {{0, 0, M::PRODUCT_SPEAKER, 9, 0, 0}, M::DEVICE_MODE_OOBE, M::PRODUCT_SPEAKER},
            {{0, 0, 0xff, 0xff}, M::STATUS_FAIL_INVALID_PARAM, M::PRODUCT_GENERIC},
            {{0, 0, 0x42, 0}, M::STATUS_FAIL_INVALID_PARAM, 0x42},
    };
    for (const AdvertisementCase& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.advertisement.size()));
        EXPECT_EQ(c.deviceMode, M::getDeviceMode(c.advertisement));
        EXPECT_EQ(c.productCategory, M::getProductCategory(c.advertisement));
        // The longest row has six bytes, short of ADV_OFFSET_PRODUCT_DATA at 10, so this covers
        // only advertisements that end before the product data.
        EXPECT_TRUE(M::getProductSpecificData(c.advertisement).empty());
    }
}

}  // namespace

namespace {

// What needs no service: construction and the manager's own death callback.
TEST(KiroAidlManagerLocal, ConstructionReplacesForwardingObjectsAndClientId) {
    using M = TalvaneMobileAccessoryManager;
    sp<M> first = new M();
    // This strong reference keeps the first proxy alive. Without it the object could be freed and
    // the second one allocated at the same address, making the pointer comparison below
    // meaningless.
    android::sp<KiroClientCallbackProxy> proxy = M::mKiroCallbackProxy;
    ASSERT_NE(nullptr, proxy.get());
    // Any value other than -1 will do; it shows that the next constructor resets the id. The
    // members are static, so a new manager replaces the state that an earlier one was using.
    M::mClientId = 5;
    sp<M> second = new M();
    EXPECT_NE(proxy.get(), M::mKiroCallbackProxy.get());
    EXPECT_NE(nullptr, M::mBulkDataServerCallbackProxy.get());
    EXPECT_EQ(-1, M::mClientId);
    EXPECT_TRUE(M::mService == nullptr);
}

TEST(KiroAidlManagerLocal, OwnDeathCallbackOnlyLogs) {
    // Must be in place before binderDied is called, so that the warning is logged while capturing.
    kiro::testing::LogCapture logs;
    sp<TalvaneMobileAccessoryManager> manager = new TalvaneMobileAccessoryManager();
    // A null binder is enough, since this callback does not depend on which binder died.
    manager->binderDied(nullptr);
    EXPECT_TRUE(
            logs.contains("KIRO_NativeManager", "TalvaneMobileAccessoryManager server died", ANDROID_LOG_WARN));
    // With no table set, the disconnection notice has nobody to tell and must not crash.
    KiroClientCallbackProxy::serviceDisconnected();
}

}  // namespace
