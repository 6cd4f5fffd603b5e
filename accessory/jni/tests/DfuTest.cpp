// The firmware-update class: update, commit and preference records into the stack, and the
// firmware server's events back.
#include "JvmHarness.h"

#include <android/log.h>

#include <cstring>

namespace kirotest {
namespace {

using kiro::sim::lastCall;

constexpr const char* kTag = "KiroDfuJNI";
// These JNI descriptors list the arguments in the order the tests pass them: client id, device
// handle, component name, value, version, the flag for a 16-bit version and the signature text.
// JNI finds a method by its exact descriptor, so a changed Java parameter has to be followed here.
constexpr const char* kStartSig = "(IILjava/lang/String;IIZLjava/lang/String;)I";
constexpr const char* kCommitSig = "(IIILjava/lang/String;Ljava/lang/String;[I[Ljava/lang/String;IZ)I";
constexpr const char* kPreferenceSig =
    "(IIILjava/lang/String;Ljava/lang/String;[I[Ljava/lang/String;[I[Ljava/lang/String;I[B)I";

// A firmware information record as the stack received it, with its component entries.
struct Info {
    std::vector<zelKIRO_firmwareComponent_t> components;
    zelKIRO_firmwareInfo_t header;  // last: its entries follow it in the stack's copy
};

// Rebuilds the header and its entries from the raw bytes the stack received. The number of entries
// comes from the record's size and not from componentCount, so a test can check the two against
// each other.
Info infoOf(const kiro::sim::Call& call) {
    Info info;
    // The record has to hold at least a whole header, because the size subtraction below is
    // unsigned and would wrap for anything shorter.
    std::memcpy(&info.header, call.record->data(), sizeof info.header);
    info.components.resize((call.record->size() - sizeof info.header) /
                           sizeof(zelKIRO_firmwareComponent_t));
    if (!info.components.empty())
        std::memcpy(info.components.data(), call.record->data() + sizeof info.header,
                    info.components.size() * sizeof(zelKIRO_firmwareComponent_t));
    return info;
}

// Reads a fixed-size character field up to its first zero byte or its capacity, whichever comes
// first, so a field filled to the last byte with no terminator is still read within its bounds.
std::string text(const char* field, size_t capacity) {
    return std::string(field, strnlen(field, capacity));
}

class KiroJniDfuTest : public JniTest {
protected:
    jobject manager() { return instance(kDfuClass); }
    void init() { initFeature(kDfuClass, "classDfuInitNative", "initDfuNative"); }
    // The stack answers only the client id and device handle it gave out: 1 and, unless a test
    // needs one that 8 bits cannot hold, 2.
    void initWithPeer(uint16_t handle = 2) {
        initService();
        init();
        registerClient(1);
        knowHandle(handle);
    }
};

TEST_F(KiroJniDfuTest, StartComponentUpdateFillsTheUpdateRecord) {
    initWithPeer();
    EXPECT_TRUE(logs.contains(kTag, "initDfuNative: ", ANDROID_LOG_INFO));
    kiro::sim::setResult("firmware.getFirmwareInformation", 13);
    // The ids carry bits above their width on purpose. The client id is cut to 8 bits, so 0x101
    // becomes 1, and the handle to 16 bits, so 0x10002 becomes 2.
    EXPECT_EQ(13, callInt(manager(), "getFirmwareInformationNative", "(II)I", 0x101, 0x10002));
    EXPECT_EQ((std::vector<int64_t>{1, 2}), lastCall("firmware.getFirmwareInformation")->args);

    kiro::sim::setResult("firmware.startComponentUpdate", 8);
    const std::string signature(70, 's');
    // The same version, 0x10002, is sent both ways. As a 32-bit version it arrives whole and the
    // 16-bit field stays 0; as a 16-bit one only its low half, 2, arrives and the 32-bit field
    // stays 0.
    for (bool is16 : {false, true}) {
        EXPECT_EQ(8, callInt(manager(), "startComponentUpdateNative", kStartSig, 0x101, 0x10002,
                             string("ComponentNameIsLong"), 0x11223344, 0x10002,
                             is16 ? JNI_TRUE : JNI_FALSE, string(signature.c_str())));
        auto call = lastCall("firmware.startComponentUpdate");
        EXPECT_EQ((std::vector<int64_t>{1, 2}), call->args);
        auto u = call->recordAs<zelKIRO_componentUpdate_t>();
        // The name passed in has 19 characters and is cut after the fifteenth.
        EXPECT_EQ("ComponentNameIs", text(u.name, sizeof u.name)) << "15 characters at most";
        EXPECT_EQ(1, u.always1);
        // The 70-character signature is cut to 64. Reading with the field's own size as the limit
        // means the check does not depend on a terminator.
        EXPECT_EQ(std::string(64, 's'), text(u.signature, sizeof u.signature));
        EXPECT_EQ(0x11223344, u.value);
        EXPECT_EQ(is16 ? 0u : 0x10002u, u.version32);
        EXPECT_EQ(is16 ? 2u : 0u, u.version16OrLength);
    }
}

TEST_F(KiroJniDfuTest, UpdateComponentPassesTheDataAndReturnsTheStacksResult) {
    initWithPeer();
    const char* kSig = "(II[B)I";
    // No result is set for this call, so the value that comes back is the one the bridge put in
    // before calling the stack.
    EXPECT_EQ(-1, callInt(manager(), "updateComponentNative", kSig, 1, 2, byteArray("chunk")))
        << "the preset result when the stack leaves it untouched";
    auto call = lastCall("firmware.updateComponent");
    // The third recorded argument is that preset, -1, as the stack saw it on entry.
    EXPECT_EQ((std::vector<int64_t>{1, 2, -1}), call->args);
    // In this call the shared field carries the length of the data, 5 for "chunk", where the start
    // call uses it for a 16-bit version.
    EXPECT_EQ(5, call->recordAs<zelKIRO_componentUpdate_t>().version16OrLength);
    EXPECT_EQ(B("chunk"), B(*call->data));

    kiro::sim::setResult("firmware.updateComponent", 6);
    EXPECT_EQ(6, callInt(manager(), "updateComponentNative", kSig, 1, 2, byteArray("x")));

    // Forgetting the earlier calls is what lets the last check of this test prove that the refused
    // chunk never reached the stack.
    kiro::sim::clearCalls();
    // 65535 is the largest length 16 bits can hold; 65536 would be cut to 0, so the bridge answers
    // 5 by itself.
    EXPECT_EQ(5, callInt(manager(), "updateComponentNative", kSig, 1, 2,
                         byteArray(std::string(65536, 'x'))))
        << "more than the 16-bit length can describe";
    EXPECT_FALSE(lastCall("firmware.updateComponent"));
}

TEST_F(KiroJniDfuTest, CommitFirmwareBuildsTheInformationRecord) {
    initWithPeer();
    kiro::sim::setResult("firmware.commitFirmware", 9);
    // After the client id and handle come the version, name, locale, component versions, component
    // names, their count and the flag that shows up as the stack's third argument.
    EXPECT_EQ(9, callInt(manager(), "commitFirmwareNative", kCommitSig, 1, 2, 7, string("fw"),
                         string("en_US_long"), intArray({10, 20}),
                         stringArray({"comp-a", "comp-b-with-a-long-name"}), 2, JNI_TRUE));
    auto call = lastCall("firmware.commitFirmware");
    EXPECT_EQ((std::vector<int64_t>{1, 2, 1}), call->args);
    Info info = infoOf(*call);
    EXPECT_EQ(7u, info.header.version);
    EXPECT_EQ("fw", text(info.header.name, sizeof info.header.name));
    // The locale is cut to 7 characters, so "en_US_long" arrives as "en_US_l".
    EXPECT_EQ("en_US_l", text(info.header.locale, sizeof info.header.locale));
    // The count in the header and the count worked out from the record's size must agree. Both are
    // assertions because the lines below index the entries.
    ASSERT_EQ(2, info.header.componentCount);
    ASSERT_EQ(2u, info.components.size());
    EXPECT_EQ("comp-a", text(info.components[0].name, 16));
    EXPECT_EQ(10u, info.components[0].version);
    EXPECT_EQ("comp-b-with-a-l", text(info.components[1].name, 16));
    EXPECT_EQ(20u, info.components[1].version);

    // Null arrays are accepted as long as the count is 0; the record is then a header without
    // entries.
    EXPECT_EQ(9, callInt(manager(), "commitFirmwareNative", kCommitSig, 1, 2, 7, string("fw"),
                         string("en"), nullptr, nullptr, 0, JNI_FALSE));
    EXPECT_EQ(0, infoOf(*lastCall("firmware.commitFirmware")).header.componentCount);
    EXPECT_EQ(0, lastCall("firmware.commitFirmware")->arg(2));

    kiro::sim::clearCalls();
    // Each array has two elements, so a count of 3 would read past their ends.
    EXPECT_EQ(5, callInt(manager(), "commitFirmwareNative", kCommitSig, 1, 2, 7, string("fw"),
                         string("en"), intArray({1, 2}), stringArray({"a", "b"}), 3, JNI_FALSE))
        << "a count beyond the arrays is refused";
    // Here both arrays do hold 256 elements, so the array check passes and only the limit of 255
    // can be the reason for the refusal.
    EXPECT_EQ(5, callInt(manager(), "commitFirmwareNative", kCommitSig, 1, 2, 7, string("fw"),
                         string("en"), intArray(std::vector<jint>(256)),
                         stringArray(std::vector<const char*>(256, "n")), 256, JNI_FALSE))
        << "and so is one beyond the 8-bit count";
    EXPECT_FALSE(lastCall("firmware.commitFirmware"));
}

TEST_F(KiroJniDfuTest, FirmwarePreferenceCarriesValuesTextsAndMetadata) {
    // Cut to 8 bits, 0x0202 would become 2, a handle this stack was not told about, so the test
    // notices a narrowed handle.
    initWithPeer(0x0202);
    const std::string longText(70, 't');
    // Only the metadata differs between the requests below; the other arguments are built afresh
    // each time.
    auto request = [&](jbyteArray metadata) {
        return callInt(manager(), "getFirmwarePreferenceNative", kPreferenceSig, 1, 0x0202, 7,
                       string("fw"), string("en"), intArray({10}), stringArray({"comp"}),
                       intArray({-3}), stringArray({longText.c_str()}), 1, metadata);
    };
    // 512 bytes is the largest metadata accepted; 513, further down, is refused with 5 before the
    // stack is called.
    EXPECT_EQ(0, request(byteArray(std::string(512, 'm'))));
    auto call = lastCall("firmware.getFirmwarePreference");
    Info info = infoOf(*call);
    ASSERT_EQ(1u, info.components.size());
    EXPECT_EQ("comp", text(info.components[0].name, 16));
    EXPECT_EQ(10u, info.components[0].version);
    // A negative preference value has to survive the trip, so the field is signed, unlike the
    // version beside it.
    EXPECT_EQ(-3, info.components[0].preferenceValue);
    EXPECT_EQ(std::string(64, 't'), text(info.components[0].preferenceText, 64));
    zelKIRO_firmwareMetadata_t metadata;
    // The metadata travels in a block of its own beside the information record, which is why it is
    // read from the call's data and not its record.
    std::memcpy(&metadata, call->data->data(), sizeof metadata);
    EXPECT_EQ(512u, metadata.length);
    EXPECT_EQ('m', metadata.data[511]);

    // With a null array the stack still receives a metadata block, so its data can be read here
    // without a null check.
    EXPECT_EQ(0, request(nullptr));
    std::memcpy(&metadata, lastCall("firmware.getFirmwarePreference")->data->data(),
                sizeof metadata);
    EXPECT_EQ(0u, metadata.length) << "no metadata leaves the record zeroed";

    kiro::sim::clearCalls();
    EXPECT_EQ(5, request(byteArray(std::string(513, 'm'))));
    EXPECT_TRUE(logs.contains(kTag, "getFirmwarePreferenceNative: firmware preference metadata is invalid",
                              ANDROID_LOG_ERROR));
    EXPECT_FALSE(lastCall("firmware.getFirmwarePreference"));
}

TEST_F(KiroJniDfuTest, FirmwareServerEventsReachTheManager) {
    initService();
    init();
    // The handlers drop events that arrive on any thread but the callback thread, so that thread
    // has to be up before events are sent.
    waitForCallbackThread();
    const zelKIRO_firmwareCallbacks_t fw = kiro::sim::callbacks().firmware;
    // The vector starts zeroed. The short copies below leave out the terminator and rely on those
    // zeros to end "en", "c1" and "c2".
    std::vector<uint8_t> storage(ZELKIRO_FIRMWARE_INFO_SIZE(2));
    auto* info = reinterpret_cast<zelKIRO_firmwareInfo_t*>(storage.data());
    info->version = 7;
    std::memcpy(info->name, "firmware-name-16", 16);  // fills the field, no terminator
    std::memcpy(info->locale, "en", 2);
    info->componentCount = 2;
    std::memcpy(info->components[0].name, "c1", 2);
    info->components[0].version = 10;
    std::memcpy(info->components[1].name, "c2", 2);
    info->components[1].version = 20;

    onCallbackThread([&] {
        // The events are sent in the order in which the expectations below take them from the
        // queue. The second one has no information record and must leave no entry there.
        fw.information_received_cb(nullptr, 1, 2, info);
        fw.information_received_cb(nullptr, 1, 2, nullptr);
        fw.component_update_sent_cb(nullptr, 1, 2, 3, 4);
        fw.component_update_confirmed_cb(nullptr, 1, 2, 1);
        fw.commit_confirmed_cb(nullptr, 1, 2, 0);
        fw.preference_received_cb(nullptr, 1, 2, 2, info->components, 5);
        // A count of 0 gives null arrays in Java even though the pointer passed here is valid.
        fw.preference_received_cb(nullptr, 1, 2, 0, info->components, 6);
    });
    // A timeout of 0 is enough because the handlers have already run by the time
    // onCallbackThread() returns. The 16-byte name must arrive whole, without reading on into the
    // next field.
    EXPECT_EQ("firmwareInformationReceivedCallback(1, 2, 7, " + B("firmware-name-16") + ", " +
                  B("en") + ", [10, 20], [\"c1\", \"c2\"])",
              nextCall(0));
    EXPECT_EQ("componentUpdateSentCallback(1, 2, 3, 4)", nextCall(0));
    EXPECT_EQ("componentUpdateConfirmedCallback(1, 2, true)", nextCall(0));
    EXPECT_EQ("firmwareCommitConfirmedCallback(1, 2, false)", nextCall(0));
    EXPECT_EQ("firmwarePreferenceReceivedCallback(1, 2, [10, 20], [\"c1\", \"c2\"], 5)",
              nextCall(0));
    EXPECT_EQ("firmwarePreferenceReceivedCallback(1, 2, null, null, 6)", nextCall(0));
    EXPECT_EQ(0, pendingCalls()) << "a null information record is ignored";
    EXPECT_TRUE(logs.contains(kTag, "DFU_FirmwarePreferenceReceived_cb: firmware components is null"));

    // The same event that was delivered above is now sent from a foreign thread: it is logged and
    // dropped, and Java is not called.
    kiro::sim::runOnOtherThread([&] { fw.component_update_sent_cb(nullptr, 1, 2, 3, 4); });
    EXPECT_EQ(0, pendingCalls());
    EXPECT_TRUE(logs.contains(kTag,
                              "Callback: 'DFU_ComponentUpdateSent_cb' is not called on the correct thread"));
}

} // namespace
} // namespace kirotest
