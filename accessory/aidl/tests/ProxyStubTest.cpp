// The call frame of the manager and callback interfaces: what each proxy writes, how replies are
// read, and how the stubs answer bad tokens, unknown codes and missing records.
#include "WireHelpers.h"

#include <talvane/talvanekiro/BnAccessoryDiscoveryCallback.h>
#include <talvane/talvanekiro/BpAccessoryDiscoveryCallback.h>
#include <talvane/talvanekiro/BpKiroBulkDataClientCallback.h>
#include <talvane/talvanekiro/BpKiroBulkDataServerCallback.h>
#include <talvane/talvanekiro/BpKiroCallback.h>
#include <talvane/talvanekiro/BpKiroDfuCallback.h>
#include <talvane/talvanekiro/BpTalvaneMobileAccessoryManager.h>
#include <talvane/talvanekiro/KiroBulkDataClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroBulkDataServerCallbackProxy.h>
#include <talvane/talvanekiro/KiroClientCallbackProxy.h>
#include <talvane/talvanekiro/KiroDfuCallbackProxy.h>
#include <talvane/talvanekiro/KiroDiscoveryCallbackProxy.h>
#include <talvane/talvanekiro/TalvaneMobileAccessoryManager.h>

#include <kiro_sim/SimAccessoryService.h>

#include <binder/Binder.h>
#include <binder/Status.h>
#include <utils/String8.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace talvane::talvanekiro;
using android::OK;
using android::Parcel;
using android::sp;
using android::String16;
using android::binder::Status;
using kiro::testing::Wire;
using kiro::testing::wordsOf;

namespace {

using I = ITalvaneMobileAccessoryManager;

// Stands in for a remote object: keeps what a proxy sent and answers with prepared words.
class RecordingBinder : public android::BBinder {
public:
    // These fields describe only the latest transaction, since each call overwrites them. The
    // codes under test start at 1, so a code still at 0 means that the proxy never reached the
    // binder.
    uint32_t code = 0;
    uint32_t flags = 0;
    std::vector<int32_t> request;
    // Counts the binder objects in the request. A flattened binder's words differ from run to run,
    // so a test checks this count instead of comparing them.
    size_t objects = 0;
    // Empty by default, which leaves the reply without data. That suits the one-way calls, whose
    // proxies must report ok without reading any result.
    Wire answer;

protected:
    android::status_t onTransact(uint32_t c, const Parcel& data, Parcel* reply, uint32_t f) override {
        code = c;
        flags = f;
        objects = data.objectsCount();
        // The copy covers the whole request, interface token included, so callers either strip the
        // token with afterToken() or compare against one they built.
        request = wordsOf(data);
        if (reply != nullptr && !answer.words.empty()) {
            // The prepared words go in raw, not through the marshalling code under test, so an
            // answer can also be malformed: cut short, carrying a null record or announcing a
            // false count. BBinder::transact() rewinds the reply afterwards, so the proxy reads
            // from its first word.
            reply->write(answer.words.data(), answer.words.size() * sizeof(int32_t));
        }
        // The transport reports success even for a malformed answer, so any failure a test sees
        // comes from how the proxy read the reply.
        return OK;
    }
};

// The token's length is measured by writing one, because the platform decides which header words
// go in front of the descriptor text.
size_t tokenWords(const String16& descriptor) {
    Parcel p;
    p.writeInterfaceToken(descriptor);
    return p.dataSize() / sizeof(int32_t);
}

std::vector<int32_t> afterToken(const std::vector<int32_t>& words, const String16& descriptor) {
    size_t skip = tokenWords(descriptor);
    // A request shorter than its token gives an empty list instead of a range that starts past the
    // end. The field comparison in the caller then fails normally.
    if (words.size() < skip) return {};
    return std::vector<int32_t>(words.begin() + static_cast<long>(skip), words.end());
}

// Nullable-parcelable form of a record's words.
Wire rec(const Wire& fields) { return Wire().i(1).append(fields); }

const Accessory kAcc(7, 0x1201, String16("ab"));
// Six words in all: the presence flag 1, then 7, 0x1201, the string length 2, and two words for
// the UTF-16 text with its terminator and padding. The list count tests depend on this size.
Wire accWords() { return rec(Wire().i(7).i(0x1201).s("ab")); }
const BulkDataManifest kManifest({1, 2}, 4);
// Five words: the presence flag 1, the number 4, the byte count 2, one word holding both padded
// bytes, and a 0 because this manifest has no category data. The number travels before the bytes,
// although the constructor takes them the other way round.
Wire manifestWords() { return rec(Wire().i(4).bytes({1, 2}).i(0)); }

// The leading 0 is the status header of a call that raised no exception; the result follows it
// directly.
Wire okInt(int32_t v) { return Wire().i(0).i(v); }
Wire okBool(bool v) { return Wire().i(0).i(v ? 1 : 0); }

// One manager call with both sides of its wire form: the request the proxy must produce and the
// answer it is given to read.
struct CallCase {
    const char* name;
    uint32_t code;
    // Takes the interface rather than the proxy class, so a row can only use what the interface
    // declares. The result goes to the shared slots below, not to the caller.
    std::function<Status(I&)> call;
    // Words after the token; for calls carrying a callback, only those before the binder.
    Wire request;
    // When set, the request ends in a callback object whose words cannot be predicted. The test
    // then compares only the words before it and checks that exactly one object was sent.
    bool carriesBinder;
    Wire answer;
    // The result as resultText() shows it once the call has read the answer.
    std::string result;
};

// Declared ahead because the table's first row calls it before its definition.
sp<IKiroCallback> kiroStub();

// Where the calls put their results. Before each call they are set to values no answer holds,
// so the one result a call wrote shows, and a result read from the wrong word or not at all fails.
int32_t* const pi = new int32_t;
// The slots have static storage, so the table's lambdas reach them without a capture. The pointers
// are const, so resetResults() refills the same objects that the calls write to.
bool* const pb = new bool;
std::vector<Accessory>* const pv = new std::vector<Accessory>;
String16* const ps = new String16;
int64_t* const p64 = new int64_t;
FeaturePropertySet* const pf = new FeaturePropertySet;
Accessory* const pa = new Accessory;

// Must run before each call, because all rows share the slots. False can also be a real answer, so
// the boolean rows all answer true; a false answer would look the same as a slot that was never
// written.
void resetResults() {
    *pi = -12345;
    *pb = false;
    *pv = {Accessory(-1, -1, String16("unset"))};
    *ps = String16("unset");
    *p64 = -12345;
    *pf = FeaturePropertySet({-1}, {-1});
    *pa = Accessory(-1, -1, String16("unset"));
}

// Lists every slot that no longer holds its unset value. A call that wrote to two slots gives two
// entries, and one that wrote to none gives an empty string, so both fail the comparison with the
// expected text.
std::string resultText() {
    std::string out;
    if (*pi != -12345) out += "int " + std::to_string(*pi) + ";";
    if (*pb) out += "bool true;";
    // Only a single entry with id -1 counts as unset. A list that the call emptied is therefore
    // reported as well, as "list;", while two records with ids 7 and 9 give "list 7 9;".
    if (pv->size() != 1 || pv->front().getDeviceId() != -1) {
        out += "list";
        for (const Accessory& a : *pv) out += " " + std::to_string(a.getDeviceId());
        out += ";";
    }
    if (*ps != String16("unset")) out += "string " + std::string(android::String8(*ps).string()) + ";";
    if (*p64 != -12345) out += "int64 " + std::to_string(*p64) + ";";
    // The property set is compared through its marshalled words. Unset, it holds two vectors of
    // one -1 each, which gives 1, -1, 1, -1.
    Parcel fp;
    pf->writeToParcel(&fp);
    if (wordsOf(fp) != Wire().ints({1, -1, 1, -1}).words) {
        out += "properties";
        // The record's own words carry no presence flag, so the answer 0, 1, 1, 5, 2, 6, 7 loses
        // its status and flag and prints as "properties 1 5 2 6 7;".
        for (int32_t w : wordsOf(fp)) out += " " + std::to_string(w);
        out += ";";
    }
    if (pa->getDeviceId() != -1) out += "accessory " + std::to_string(pa->getDeviceId()) + ";";
    return out;
}

// Row order matters: the test expects row n, counted from 0, to carry code n + 1. A new method
// therefore goes at the end with the next code, and the expected size of the table must grow with
// it.
std::vector<CallCase> callCases() {
    FirmwareInformation info(4, String16("fw"), String16("en"));
    // With one component of id 1, the CommitFirmware row has four ones in a row: two words that
    // both equal the number of components, the component's presence flag and its id. In
    // oneWayCases(), where there are two components, the first two words are both 2.
    info.addComponent(FirmwareComponent(1, String16("a")));
    return {
            {"registerClient", 1, [](I& s) { return s.registerClient(kiroStub(), pi); }, Wire(), true, okInt(3),
             "int 3;"},
            {"unregisterClient", 2, [](I& s) { return s.unregisterClient(3, pb); }, Wire().i(3), false,
             okBool(true), "bool true;"},
            {"getConnectedAccessories", 3, [](I& s) { return s.getConnectedAccessories(3, pv); }, Wire().i(3),
             false, Wire().i(0).i(1).append(accWords()), "list 7;"},
            {"getAvailableAccessories", 4, [](I& s) { return s.getAvailableAccessories(3, pv); }, Wire().i(3),
             false, Wire().i(0).i(2).append(accWords()).append(rec(Wire().i(9).i(1).s(""))), "list 7 9;"},
            {"connect", 5, [](I& s) { return s.connect(3, kAcc, 8, pi); }, Wire().i(3).append(accWords()).i(8),
             false, okInt(105), "int 105;"},
            {"disconnect", 6, [](I& s) { return s.disconnect(3, kAcc, pi); }, Wire().i(3).append(accWords()),
             false, okInt(106), "int 106;"},
            {"writeData", 7,
             [](I& s) {
                 // The two integers differ and so do the two flags, so an exchange of neighbours
                 // shows up in the words: 5, 6, then the byte count 3 with one padded word, then 0
                 // and 1.
                 return s.writeData(3, kAcc, 5, 6, {9, 8, 7}, false, true, pi);
             },
             Wire().i(3).append(accWords()).i(5).i(6).bytes({9, 8, 7}).i(0).i(1), false, okInt(11), "int 11;"},
            {"sendMessage", 8, [](I& s) { return s.sendMessage(3, kAcc, 12, {1}, true, pi); },
             Wire().i(3).append(accWords()).i(12).bytes({1}).i(1), false, okInt(12), "int 12;"},
            {"subscribeMessage", 9, [](I& s) { return s.subscribeMessage(3, 12, pb); }, Wire().i(3).i(12), false,
             okBool(true), "bool true;"},
            {"unsubscribeMessage", 10, [](I& s) { return s.unsubscribeMessage(3, 12, pb); }, Wire().i(3).i(12),
             false, okBool(true), "bool true;"},
            {"isConnected", 11, [](I& s) { return s.isConnected(7, pb); }, Wire().i(7), false, okBool(true),
             "bool true;"},
            {"registerDiscoveryCallback", 12,
             [](I& s) { return s.registerDiscoveryCallback(3, new KiroDiscoveryCallbackProxy(), pb); },
             Wire().i(3), true, okBool(true), "bool true;"},
            {"unregisterDiscoveryCallback", 13, [](I& s) { return s.unregisterDiscoveryCallback(3, pb); },
             Wire().i(3), false, okBool(true), "bool true;"},
            {"startDiscovery", 14, [](I& s) { return s.startDiscovery(3, pi); }, Wire().i(3), false, okInt(114),
             "int 114;"},
            {"startDiscoveryWithFilter", 15,
             [](I& s) { return s.startDiscoveryWithFilter(3, AccessoryFilter({2}, {}), pi); },
             Wire().i(3).i(1).ints({1, 2, 1, 2}), false, okInt(115), "int 115;"},
            {"stopDiscovery", 16, [](I& s) { return s.stopDiscovery(3, pi); }, Wire().i(3), false, okInt(116),
             "int 116;"},
            {"registerDfuCallback", 17,
             [](I& s) { return s.registerDfuCallback(3, new KiroDfuCallbackProxy(), pb); }, Wire().i(3), true,
             okBool(true), "bool true;"},
            {"unregisterDfuCallback", 18, [](I& s) { return s.unregisterDfuCallback(3, pb); }, Wire().i(3), false,
             okBool(true), "bool true;"},
            {"GetFirmwareInformation", 19, [](I& s) { return s.GetFirmwareInformation(3, kAcc, pi); },
             Wire().i(3).append(accWords()), false, okInt(119), "int 119;"},
            {"StartComponentUpdate", 20,
             [](I& s) {
                 // The component travels as a nullable record: presence flag 1, id 2 and "app".
                 // The plain integer 9 and the string "sig" follow it without any flag.
                 return s.StartComponentUpdate(3, kAcc, FirmwareComponent(2, String16("app")), 9, String16("sig"),
                                               pi);
             },
             Wire().i(3).append(accWords()).append(rec(Wire().i(2).s("app"))).i(9).s("sig"), false, okInt(120),
             "int 120;"},
            {"UpdateComponent", 21,
             [](I& s) {
                 // Two bytes become the count 2 and one padded word, not one word per byte.
                 return s.UpdateComponent(3, kAcc, {4, 4}, pi);
             },
             Wire().i(3).append(accWords()).bytes({4, 4}), false, okInt(13), "int 13;"},
            {"CommitFirmware", 22, [info](I& s) { return s.CommitFirmware(3, kAcc, info, true, pi); },
             Wire().i(3)
                     .append(accWords())
                     .append(rec(Wire().i(4).s("fw").s("en").i(1).i(1).i(1).i(1).s("a")))
                     .i(1),
             false, okInt(122), "int 122;"},
            {"isAccessoryConnected", 23, [](I& s) { return s.isAccessoryConnected(String16("ab"), pb); },
             Wire().s("ab"), false, okBool(true), "bool true;"},
            {"getAccessoryName", 24, [](I& s) { return s.getAccessoryName(7, ps); }, Wire().i(7), false,
             Wire().i(0).s("nm"), "string nm;"},
            {"getAccessorySerialNumber", 25, [](I& s) { return s.getAccessorySerialNumber(7, ps); }, Wire().i(7),
             false, Wire().i(0).s("sn"), "string sn;"},
            {"getAccessoryFeatures", 26, [](I& s) { return s.getAccessoryFeatures(7, p64); }, Wire().i(7), false,
             Wire().ints({0, 2, 1}), "int64 4294967298;"},
            {"getAccessoryAttributes", 27, [](I& s) { return s.getAccessoryAttributes(7, p64); }, Wire().i(7),
             false, Wire().ints({0, 3, 1}), "int64 4294967299;"},
            {"getAccessoryFeatureProperties", 28, [](I& s) { return s.getAccessoryFeatureProperties(7, pf); },
             Wire().i(7), false, Wire().i(0).i(1).ints({1, 5, 2, 6, 7}), "properties 1 5 2 6 7;"},
            {"getTransactionLimit", 29, [](I& s) { return s.getTransactionLimit(7, pi); }, Wire().i(7), false,
             okInt(512), "int 512;"},
            {"getAccessory", 30, [](I& s) { return s.getAccessory(String16("ab"), pa); }, Wire().s("ab"), false,
             Wire().i(0).append(accWords()), "accessory 7;"},
            {"registerBulkDataClientCallback", 31,
             [](I& s) { return s.registerBulkDataClientCallback(3, new KiroBulkDataClientCallbackProxy(), pb); },
             Wire().i(3), true, okBool(true), "bool true;"},
            {"unregisterBulkDataClientCallback", 32,
             [](I& s) { return s.unregisterBulkDataClientCallback(3, pb); }, Wire().i(3), false, okBool(true),
             "bool true;"},
            {"registerBulkDataServerCallback", 33,
             [](I& s) { return s.registerBulkDataServerCallback(3, new KiroBulkDataServerCallbackProxy(), pb); },
             Wire().i(3), true, okBool(true), "bool true;"},
            {"unregisterBulkDataServerCallback", 34,
             [](I& s) { return s.unregisterBulkDataServerCallback(3, pb); }, Wire().i(3), false, okBool(true),
             "bool true;"},
            {"getBulkDataManifest", 35, [](I& s) { return s.getBulkDataManifest(3, kAcc, 2, {5}, pi); },
             Wire().i(3).append(accWords()).i(2).bytes({5}), false, okInt(135), "int 135;"},
            {"requestBulkData", 36, [](I& s) { return s.requestBulkData(3, kAcc, kManifest, 6, true, pi); },
             Wire().i(3).append(accWords()).append(manifestWords()).i(6).i(1), false, okInt(136), "int 136;"},
            {"notifyBulkDataCompleted", 37,
             [](I& s) { return s.notifyBulkDataCompleted(3, kAcc, kManifest, {1}, pi); },
             Wire().i(3).append(accWords()).append(manifestWords()).bytes({1}), false, okInt(137), "int 137;"},
            {"addBulkDataManifest", 38, [](I& s) { return s.addBulkDataManifest(3, kManifest, pi); },
             Wire().i(3).append(manifestWords()), false, okInt(138), "int 138;"},
            {"removeBulkDataManifest", 39, [](I& s) { return s.removeBulkDataManifest(3, kManifest, pi); },
             Wire().i(3).append(manifestWords()), false, okInt(139), "int 139;"},
            {"startBulkDataTransfer", 40,
             [](I& s) { return s.startBulkDataTransfer(3, kAcc, kManifest, 1, 256, {7}, pi); },
             Wire().i(3).append(accWords()).append(manifestWords()).i(1).i(256).bytes({7}), false, okInt(140),
             "int 140;"},
            {"sendBulkDataBlock", 41,
             [](I& s) {
                 // Five bytes do not fit into one word, so this row covers padding across a word
                 // boundary: the count 5 and two words of data.
                 return s.sendBulkDataBlock(3, kAcc, {1, 2, 3, 4, 5}, pi);
             },
             Wire().i(3).append(accWords()).bytes({1, 2, 3, 4, 5}), false, okInt(141), "int 141;"},
            {"stopBulkDataTransfer", 42, [](I& s) { return s.stopBulkDataTransfer(3, kAcc, pi); },
             Wire().i(3).append(accWords()), false, okInt(142), "int 142;"},
            {"notifyBulkDataAvailable", 43, [](I& s) { return s.notifyBulkDataAvailable(3, kAcc, kManifest, pi); },
             Wire().i(3).append(accWords()).append(manifestWords()), false, okInt(143), "int 143;"},
            {"sendBulkDataManifest", 44,
             [](I& s) {
                 // A list is its count followed by its elements, each with its own presence flag.
                 // Three manifests therefore give the word 3 and then three times five words.
                 return s.sendBulkDataManifest(3, kAcc, 2, {kManifest, kManifest, kManifest}, pi);
             },
             Wire().i(3)
                     .append(accWords())
                     .i(2)
                     .i(3)
                     .append(manifestWords())
                     .append(manifestWords())
                     .append(manifestWords()),
             false, okInt(144), "int 144;"},
    };
}

sp<IKiroCallback> kiroStub() { return new KiroClientCallbackProxy(); }

// Every method sends its own code with its fields in order, and reads the reply type it expects
// into its own result.
TEST(KiroAidlManagerProxy, EveryCallWritesItsCodeAndFields) {
    std::vector<CallCase> cases = callCases();
    // The check of each code against its position cannot notice rows missing from the end of the
    // table; the fixed size does.
    ASSERT_EQ(44u, cases.size());
    for (size_t n = 0; n < cases.size(); ++n) {
        CallCase& c = cases[n];
        SCOPED_TRACE(c.name);
        // Pins the code written in the row to its position, so a row left out or placed out of
        // order is reported here and not only as a mismatch with the proxy.
        EXPECT_EQ(n + 1, c.code);
        // A new recorder for each row keeps the code, flags and words of the previous call from
        // passing for this one's.
        sp<RecordingBinder> remote = new RecordingBinder();
        remote->answer = c.answer;
        sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);
        resetResults();
        Status status = c.call(*proxy);
        EXPECT_TRUE(status.isOk()) << status.toString8().string();
        // Equality covers the whole text, so a correct result also fails when the call changed a
        // second slot.
        EXPECT_EQ(c.result, resultText());
        EXPECT_EQ(c.code, remote->code);
        // Manager calls have results to read, so they must go out as ordinary two-way calls
        // without any flag.
        EXPECT_EQ(0u, remote->flags);
        std::vector<int32_t> fields = afterToken(remote->request, I::descriptor);
        if (c.carriesBinder) {
            EXPECT_EQ(1u, remote->objects);
            // Cuts off the binder's words. The minimum matters because resize() would otherwise
            // fill a request that is too short with zeros, and those could match expected words.
            // For registerClient nothing precedes the binder, so the object count is the only
            // check on its request.
            fields.resize(std::min(fields.size(), c.request.words.size()));
        }
        EXPECT_EQ(c.request.words, fields);
    }
}

TEST(KiroAidlManagerProxy, RequestStartsWithTheInterfaceToken) {
    sp<RecordingBinder> remote = new RecordingBinder();
    remote->answer = okBool(true);
    sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);
    bool result = false;
    // The returned status is not needed here: result starts out false and becomes true only if the
    // reply was read.
    proxy->isConnected(7, &result);
    Parcel token;
    // The descriptor is written out as text instead of taken from the interface, so a change to
    // the constant itself makes this test fail.
    token.writeInterfaceToken(String16("talvane.talvanekiro.ITalvaneMobileAccessoryManager"));
    std::vector<int32_t> expected = wordsOf(token);
    expected.push_back(7);
    // The full request is compared, so extra words after the single argument fail as well.
    EXPECT_EQ(expected, remote->request);
    EXPECT_TRUE(result);
}

TEST(KiroAidlManagerProxy, ReadsEachReplyType) {
    sp<RecordingBinder> remote = new RecordingBinder();
    sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);

    // The second record has an empty address, which still takes up a length word and a word for
    // the terminator. The first record must be read to its exact end for the id 9 to come out
    // right.
    remote->answer = Wire().i(0).i(2).append(accWords()).append(rec(Wire().i(9).i(1).s("")));
    std::vector<Accessory> list;
    ASSERT_TRUE(proxy->getAvailableAccessories(1, &list).isOk());
    // Stops the test here if the size is wrong, because the checks below index into the list.
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(7, list[0].getDeviceId());
    EXPECT_EQ(String16("ab"), list[0].getAddress());
    EXPECT_EQ(9, list[1].getDeviceId());

    // A 64-bit result arrives as two words with the low one first: 2 and 1 give 2 + 1 * 2^32,
    // which is 0x100000002. A reader that exchanged the halves would return 0x200000001.
    remote->answer = Wire().ints({0, 2, 1});
    int64_t features = 0;
    ASSERT_TRUE(proxy->getAccessoryFeatures(7, &features).isOk());
    EXPECT_EQ(0x100000002LL, features);

    remote->answer = Wire().i(0).s("Kiro");
    String16 name;
    ASSERT_TRUE(proxy->getAccessoryName(7, &name).isOk());
    EXPECT_EQ(String16("Kiro"), name);

    remote->answer = Wire().i(0).append(accWords());
    Accessory a;
    ASSERT_TRUE(proxy->getAccessory(String16("ab"), &a).isOk());
    // The product id lies between the device id and the address, so this also shows that the
    // fields inside the record are read in order.
    EXPECT_EQ(0x1201, a.getProductId());
}

// A null record in a reply fails the call and leaves the caller's record alone.
TEST(KiroAidlManagerProxy, NullRecordInReplyFailsWithUnexpectedNull) {
    sp<RecordingBinder> remote = new RecordingBinder();
    // The first 0 is an ok status and the second is the presence flag of a record that is not
    // there.
    remote->answer = Wire().ints({0, 0});
    sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);
    Accessory a(5, 6, String16("kept"));
    Status status = proxy->getAccessory(String16("x"), &a);
    EXPECT_FALSE(status.isOk());
    // The service reported no exception, so the failure comes from the proxy. It appears as a
    // transport error inside the status, not as an exception code.
    EXPECT_STATUS(android::UNEXPECTED_NULL, status.transactionError());
    EXPECT_EQ(5, a.getDeviceId());
    EXPECT_EQ(String16("kept"), a.getAddress());
}

// A status that is not ok comes back as the service sent it; no result is read.
TEST(KiroAidlManagerProxy, ServiceExceptionComesBackUnchanged) {
    sp<RecordingBinder> remote = new RecordingBinder();
    Parcel header;
    // The platform's own Status writes the header, because an exception carries more than its code
    // and the layout belongs to the platform.
    Status::fromExceptionCode(Status::EX_ILLEGAL_STATE, "busy").writeToParcel(&header);
    remote->answer.words = wordsOf(header);
    // A result word follows the exception on purpose. A proxy that read on in spite of the
    // exception would return 99 instead of leaving the 42 in place.
    remote->answer.i(99);
    sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);
    int32_t result = 42;
    Status status = proxy->connect(1, kAcc, 0, &result);
    EXPECT_EQ(Status::EX_ILLEGAL_STATE, status.exceptionCode());
    EXPECT_STREQ("busy", status.exceptionMessage().string());
    EXPECT_EQ(42, result);
}

// A reply that ends before its result is a marshalling failure, not a zero result.
TEST(KiroAidlManagerProxy, TruncatedReplyIsAFailure) {
    sp<RecordingBinder> remote = new RecordingBinder();
    // Only the ok status is present; the word for the tag is missing.
    remote->answer = Wire().i(0);
    sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);
    int32_t tag = 42;
    Status status = proxy->writeData(1, kAcc, 0, 0, {1}, false, false, &tag);
    EXPECT_FALSE(status.isOk());
    EXPECT_STATUS(android::NOT_ENOUGH_DATA, status.transactionError());
    // The caller's variable keeps its old value, so a failed call cannot be mistaken for one that
    // returned tag 0.
    EXPECT_EQ(42, tag);
}

// A list count that the rest of the reply cannot hold is refused before anything is sized from
// it, so the list the caller gave keeps what it had.
TEST(KiroAidlManagerProxy, ListCountBeyondTheReplyIsBadValue) {
    sp<RecordingBinder> remote = new RecordingBinder();
    sp<BpTalvaneMobileAccessoryManager> proxy = new BpTalvaneMobileAccessoryManager(remote);
    // One record of six words follows the count: at most six elements could be there. Six
    // passes the bound and then runs out of data.
    const struct {
        int32_t count;
        android::status_t expected;
    } cases[] = {{0x7fffffff, android::BAD_VALUE},
                 {0x10000, android::BAD_VALUE},
                 {7, android::BAD_VALUE},
                 {6, android::NOT_ENOUGH_DATA}};
    // In the row with count 7, six words remain after the count, and since 7 is more than 6 the
    // count is refused at once. With count 6 the first record is read, nothing is left for the
    // second, and the error is missing data instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        remote->answer = Wire().i(0).i(c.count).append(accWords());
        // Made anew for each count, so that one case cannot hide what another did to the list.
        std::vector<Accessory> list(1, Accessory(3, 4, String16("kept")));
        Status status = proxy->getAvailableAccessories(1, &list);
        EXPECT_STATUS(c.expected, status.transactionError());
        // This also holds for count 6, where one record could be read: a list that fails part of
        // the way must not reach the caller half filled. The check stops the test because the next
        // line needs an element.
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ(3, list[0].getDeviceId());
    }
}

// The words of an interface token for a descriptor spelled out here, never taken from the code
// under test, so a descriptor wrong on both sides still fails.
std::vector<int32_t> tokenOf(const char* descriptor) {
    Parcel p;
    p.writeInterfaceToken(String16(descriptor));
    return wordsOf(p);
}

const char* const kKiroDescriptor = "talvane.talvanekiro.IKiroCallback";
const char* const kDiscoveryDescriptor = "talvane.talvanekiro.IAccessoryDiscoveryCallback";
const char* const kDfuDescriptor = "talvane.talvanekiro.IKiroDfuCallback";
const char* const kBulkClientDescriptor = "talvane.talvanekiro.IKiroBulkDataClientCallback";
const char* const kBulkServerDescriptor = "talvane.talvanekiro.IKiroBulkDataServerCallback";
// A valid descriptor that belongs to none of the callback stubs, so each of the five has to refuse
// it.
const char* const kDescriptorOfNoCallback = "talvane.talvanekiro.ITalvaneMobileAccessoryManager";

// A manifest with category data, so that a reader that skips or misplaces it shows.
const BulkDataManifest kCbManifest({1, 2}, 4, {9});
// Seven words: the presence flag 1, the number 4, the count 2 with one padded word, then a 1
// saying that category data follows, and that data as the count 1 with one padded word.
Wire cbManifestWords() { return rec(Wire().i(4).bytes({1, 2}).i(1).bytes({9})); }

// One callback on the wire, both ways: what its proxy sends, and which C table entry its stub
// hands the same raw parcel to, with which arguments. Every number differs from its neighbours,
// so a swapped, dropped or constant field shows.
struct OneWayCase {
    const char* name;
    // Also the key under which the stub test finds the object to send the parcel to.
    const char* descriptor;
    uint32_t code;
    // Takes a plain binder because the five callback interfaces share no type that declares their
    // methods. Each row wraps the binder in the proxy it needs.
    std::function<Status(const sp<android::IBinder>&)> call;
    Wire fields;
    // Must match the name that the recording tables further down report for this callback.
    const char* entry;
};

// Both directions use this table: the proxy test compares what is sent with the fields, and the
// stub test feeds the same fields back in. A wrong row therefore fails in both.
std::vector<OneWayCase> oneWayCases() {
    FirmwareInformation info(4, String16("fw"), String16("en"));
    info.addComponent(FirmwareComponent(21, String16("a")));
    // The two components differ in id and in text length, so exchanged or repeated elements do not
    // produce the same words.
    info.addComponent(FirmwareComponent(22, String16("bc")));
    // This manifest has no category data while kCbManifest has some. A list of both fails if the
    // reader treats every element as having the same shape.
    const BulkDataManifest second({3}, 5);
    // These helpers turn a raw binder into a typed proxy. The rows capture them by value because
    // the returned table outlives this function's local variables.
    auto K = [](const sp<android::IBinder>& b) { return sp<IKiroCallback>(new BpKiroCallback(b)); };
    auto D = [](const sp<android::IBinder>& b) { return sp<IKiroDfuCallback>(new BpKiroDfuCallback(b)); };
    auto C = [](const sp<android::IBinder>& b) {
        return sp<IKiroBulkDataClientCallback>(new BpKiroBulkDataClientCallback(b));
    };
    auto S = [](const sp<android::IBinder>& b) {
        return sp<IKiroBulkDataServerCallback>(new BpKiroBulkDataServerCallback(b));
    };
    const char* kiro = kKiroDescriptor;
    const char* dfu = kDfuDescriptor;
    const char* bdc = kBulkClientDescriptor;
    const char* bds = kBulkServerDescriptor;
    Wire m = cbManifestWords();
    return {
            {"onServiceConnectionChanged", kiro, 1, [K](auto b) { return K(b)->onServiceConnectionChanged(1); },
             Wire().i(1), "client_state_changed_cb"},
            {"onAccessoryStateChanged", kiro, 2,
             [K](auto b) { return K(b)->onAccessoryStateChanged(kAcc, 3, -5); }, accWords().i(3).i(-5),
             "peer_state_changed_cb"},
            {"onDataSent", kiro, 3, [K](auto b) { return K(b)->onDataSent(kAcc, -6, 17); }, accWords().i(-6).i(17),
             "data_sent_cb"},
            {"onDataReceived", kiro, 4,
             [K](auto b) {
                 return K(b)->onDataReceived(kAcc, 2, {1, 2, 3, 4, 5});
             },
             accWords().i(2).bytes({1, 2, 3, 4, 5}), "data_received_cb"},
            {"onMessageSent", kiro, 5, [K](auto b) { return K(b)->onMessageSent(kAcc, -8, 18); },
             accWords().i(-8).i(18), "message_sent_cb"},
            {"onMessageReceived", kiro, 6,
             [K](auto b) {
                 return K(b)->onMessageReceived(kAcc, 12, {3, 4});
             },
             accWords().i(12).bytes({3, 4}), "message_received_cb"},
            {"onAccessoryFound", kDiscoveryDescriptor, 1,
             [](auto b) {
                 // The record's wire order is not its constructor's order. "u" comes first, then
                 // 11 to 14, then "a" and "n", which the constructor takes as "n" and "a", and at
                 // the end 2, the bytes and -7.
                 return sp<IAccessoryDiscoveryCallback>(new BpAccessoryDiscoveryCallback(b))
                         ->onAccessoryFound(DiscoveredAccessory(String16("u"), String16("n"), String16("a"), 11,
                                                                12, 13, 14, 2, {6, 7}, -7));
             },
             rec(Wire().s("u").ints({11, 12, 13, 14}).s("a").s("n").i(2).bytes({6, 7}).i(-7)), "peer_found_cb"},
            {"onFirmwareInformationReceived", dfu, 1,
             [D, info](auto b) { return D(b)->onFirmwareInformationReceived(kAcc, info); },
             accWords().append(rec(Wire().i(4)
                                           .s("fw")
                                           .s("en")
                                           .i(2)
                                           .i(2)
                                           .append(rec(Wire().i(21).s("a")))
                                           .append(rec(Wire().i(22).s("bc"))))),
             "fw_info_received_cb"},
            {"onComponentUpdateSent", dfu, 2, [D](auto b) { return D(b)->onComponentUpdateSent(kAcc, -9, 19); },
             accWords().i(-9).i(19), "fw_component_update_sent_cb"},
            {"onComponentUpdateConfirmed", dfu, 3,
             [D](auto b) { return D(b)->onComponentUpdateConfirmed(kAcc, true); }, accWords().i(1),
             "fw_component_update_confirmed_cb"},
            {"onComponentUpdateConfirmed_false", dfu, 3,
             [D](auto b) { return D(b)->onComponentUpdateConfirmed(kAcc, false); }, accWords().i(0),
             "fw_component_update_confirmed_cb"},
            {"onFirmwareCommitConfirmed", dfu, 4,
             [D](auto b) { return D(b)->onFirmwareCommitConfirmed(kAcc, true); }, accWords().i(1),
             "fw_commit_confirmed_cb"},
            {"onFirmwareCommitConfirmed_false", dfu, 4,
             [D](auto b) { return D(b)->onFirmwareCommitConfirmed(kAcc, false); }, accWords().i(0),
             "fw_commit_confirmed_cb"},
            {"onManifestReceived_empty", bdc, 1, [C](auto b) { return C(b)->onManifestReceived(kAcc, {}); },
             accWords().i(0), "manifest_received_cb"},
            {"onManifestReceived", bdc, 1,
             [C, second](auto b) {
                 // The count 2 is followed by seven words for the manifest with category data and
                 // five for the one without, both flagged as present.
                 return C(b)->onManifestReceived(kAcc, {kCbManifest, second});
             },
             accWords().i(2).append(m).append(rec(Wire().i(5).bytes({3}).i(0))), "manifest_received_cb"},
            {"onTransferStateChanged", bdc, 2,
             [C](auto b) { return C(b)->onTransferStateChanged(kAcc, kCbManifest, 7); }, accWords().append(m).i(7),
             "transfer_state_changed_cb"},
            {"onDataReceived", bdc, 3,
             [C](auto b) {
                 // The two byte vectors have different lengths, and 4 and 5 differ too, so
                 // exchanging either pair changes the words.
                 return C(b)->onDataReceived(kAcc, kCbManifest, 4, 5, {6}, {8, 9});
             },
             accWords().append(m).i(4).i(5).bytes({6}).bytes({8, 9}), "bulk_data_received_cb"},
            {"onDataAvailable", bdc, 4, [C](auto b) { return C(b)->onDataAvailable(kAcc, kCbManifest); },
             accWords().append(m), "data_available_cb"},
            {"onTransferRequested", bds, 1,
             [S](auto b) { return S(b)->onTransferRequested(kAcc, kCbManifest, 8, true); },
             accWords().append(m).i(8).i(1), "transfer_requested_cb"},
            {"onBlockSent", bds, 2, [S](auto b) { return S(b)->onBlockSent(kAcc, kCbManifest, 3, -2); },
             accWords().append(m).i(3).i(-2), "block_sent_cb"},
            {"onTransferCompleted", bds, 3,
             [S](auto b) {
                 return S(b)->onTransferCompleted(kAcc, kCbManifest, 6, {0xaa, 0xbb});
             },
             accWords().append(m).i(6).bytes({0xaa, 0xbb}), "transfer_completed_cb"},
            {"onManifestRequested", bds, 4,
             [S](auto b) {
                 return S(b)->onManifestRequested(kAcc, 2, {0x0f, 0x1e});
             },
             accWords().i(2).bytes({0x0f, 0x1e}), "manifest_requested_cb"},
    };
}

TEST(KiroAidlCallbackProxies, EveryCallIsOneWayWithItsTokenAndFields) {
    for (const OneWayCase& c : oneWayCases()) {
        SCOPED_TRACE(c.name);
        // The recorder has no answer prepared, so the ok status below shows that a one-way proxy
        // does not wait for a status in the reply.
        sp<RecordingBinder> remote = new RecordingBinder();
        Status status = c.call(remote);
        EXPECT_TRUE(status.isOk());
        EXPECT_EQ(c.code, remote->code);
        // The flags must be equal, not merely contain the one-way bit, so an additional flag fails
        // too.
        EXPECT_EQ(static_cast<uint32_t>(android::IBinder::FLAG_ONEWAY), remote->flags);
        // Token and fields are compared as one sequence, which also catches words written after
        // the last field.
        EXPECT_EQ(Wire{tokenOf(c.descriptor)}.append(c.fields).words, remote->request);
    }
}

// What the stubs handed to the C tables: the entry, and its arguments marshalled back the way
// they travel, so that they compare with the raw fields they were read from.
struct Seen {
    std::string entry;
    std::vector<int32_t> words;
};
// The table entries capture nothing, so they have no place of their own for results and report
// through this global. It keeps its content between calls, so tests clear it before each
// transaction.
Seen gSeen;

void put(Parcel& p, int v) { p.writeInt32(v); }
void put(Parcel& p, bool v) { p.writeInt32(v ? 1 : 0); }
void put(Parcel& p, const std::vector<uint8_t>& v) { p.writeByteVector(v); }
// Writes the presence flag before the record, because writeToParcel() covers only the fields while
// the wire form of an argument starts with the flag.
void put(Parcel& p, const android::Parcelable& record) {
    p.writeInt32(1);
    record.writeToParcel(&p);
}
void put(Parcel& p, const std::vector<BulkDataManifest>& list) {
    p.writeInt32(static_cast<int32_t>(list.size()));
    // Each element goes through the record overload above, which gives every manifest its own
    // presence flag, as in the raw list.
    for (const BulkDataManifest& m : list) put(p, m);
}
// Marshals the arguments into one parcel. The comma fold runs from left to right, so the words
// come out in argument order. The put() overloads must stay above this template: built-in types
// such as int bring no namespace to search later, so an overload declared below would not be found
// for them.
template <typename... Args>
void see(const char* entry, const Args&... args) {
    Parcel p;
    (put(p, args), ...);
    // Replaces the whole record, so after several calls only the last one can be seen.
    gSeen = Seen{entry, wordsOf(p)};
}

// The initialisers go by position, and this table lists received before sent, while the
// transaction codes have sent first (3) and received second (4). Several entries share a
// signature, so putting them in the wrong order still compiles; the name each one reports is what
// reveals it.
zelAK_clientCallbacksAidl_t seenClient = {
        [](int state) { see("client_state_changed_cb", state); },
        [](const Accessory& a, int state, int status) { see("peer_state_changed_cb", a, state, status); },
        [](const Accessory& a, int value, const std::vector<uint8_t>& d) { see("data_received_cb", a, value, d); },
        [](const Accessory& a, int status, int tag) { see("data_sent_cb", a, status, tag); },
        [](const Accessory& a, int type, const std::vector<uint8_t>& d) {
            see("message_received_cb", a, type, d);
        },
        [](const Accessory& a, int status, int tag) { see("message_sent_cb", a, status, tag); },
};
zelAK_discoveryCallbacksAidl_t seenDiscovery = {[](const DiscoveredAccessory& a) { see("peer_found_cb", a); }};
// The last two entries have the same signature, so only the reported name tells a confirmed
// component from a confirmed commit.
zelAK_dfuCallbacksAidl_t seenDfu = {
        [](const Accessory& a, const FirmwareInformation& f) { see("fw_info_received_cb", a, f); },
        [](const Accessory& a, int status, int tag) { see("fw_component_update_sent_cb", a, status, tag); },
        [](const Accessory& a, bool ok) { see("fw_component_update_confirmed_cb", a, ok); },
        [](const Accessory& a, bool ok) { see("fw_commit_confirmed_cb", a, ok); },
};
// The data entry passes on both integers and both byte vectors in the order received, so an
// exchange in the stub shows up as different words.
zelAK_bulkDataClientCallbacksAidl_t seenBulkClient = {
        [](const Accessory& a, const std::vector<BulkDataManifest>& l) { see("manifest_received_cb", a, l); },
        [](const Accessory& a, const BulkDataManifest& m, int state) {
            see("transfer_state_changed_cb", a, m, state);
        },
        [](const Accessory& a, const BulkDataManifest& m, int first, int second, const std::vector<uint8_t>& d,
           const std::vector<uint8_t>& md) { see("bulk_data_received_cb", a, m, first, second, d, md); },
        [](const Accessory& a, const BulkDataManifest& m) { see("data_available_cb", a, m); },
};
zelAK_bulkDataServerCallbacksAidl_t seenBulkServer = {
        [](const Accessory& a, const BulkDataManifest& m, int value, bool flag) {
            see("transfer_requested_cb", a, m, value, flag);
        },
        [](const Accessory& a, const BulkDataManifest& m, int n, int status) {
            see("block_sent_cb", a, m, n, status);
        },
        [](const Accessory& a, const BulkDataManifest& m, int status, const std::vector<uint8_t>& sum) {
            see("transfer_completed_cb", a, m, status, sum);
        },
        [](const Accessory& a, int value, const std::vector<uint8_t>& options) {
            see("manifest_requested_cb", a, value, options);
        },
};

// The forwarding objects read the raw parcels a real service sends: each code reaches its own
// table entry with its fields in order, under the descriptor spelled out above.
TEST(KiroAidlCallbackStubs, RawParcelsReachTheirTableEntries) {
    // The tables are static members shared by the whole process, so the current ones are kept and
    // put back at the end. The checks in this test are EXPECT rather than ASSERT, because an
    // ASSERT would return before the tables are restored.
    auto* savedClient = KiroClientCallbackProxy::mCallback;
    auto* savedDiscovery = KiroDiscoveryCallbackProxy::mCallback;
    auto* savedDfu = KiroDfuCallbackProxy::mCallback;
    auto* savedBulkClient = KiroBulkDataClientCallbackProxy::mCallback;
    auto* savedBulkServer = KiroBulkDataServerCallbackProxy::mCallback;
    KiroClientCallbackProxy::mCallback = &seenClient;
    KiroDiscoveryCallbackProxy::mCallback = &seenDiscovery;
    KiroDfuCallbackProxy::mCallback = &seenDfu;
    KiroBulkDataClientCallbackProxy::mCallback = &seenBulkClient;
    KiroBulkDataServerCallbackProxy::mCallback = &seenBulkServer;
    // The key is a std::string, so lookups compare the descriptor's text and not its address. The
    // map also holds the strong references that keep the stubs alive through both loops.
    const std::map<std::string, sp<android::IBinder>> stubs = {
            {kKiroDescriptor, new KiroClientCallbackProxy()},
            {kDiscoveryDescriptor, new KiroDiscoveryCallbackProxy()},
            {kDfuDescriptor, new KiroDfuCallbackProxy()},
            {kBulkClientDescriptor, new KiroBulkDataClientCallbackProxy()},
            {kBulkServerDescriptor, new KiroBulkDataServerCallbackProxy()},
    };
    for (const OneWayCase& c : oneWayCases()) {
        SCOPED_TRACE(c.name);
        // Without this, a stub that called nothing could pass on what the previous row left
        // behind. Neighbouring rows do share an entry, as the two for onComponentUpdateConfirmed
        // show.
        gSeen = Seen{};
        Parcel data;
        Wire{tokenOf(c.descriptor)}.append(c.fields).fill(&data);
        Parcel reply;
        // Calling transact() on the stub directly takes the raw words past the proxies, so an
        // error made the same way in proxy and stub cannot cancel out.
        EXPECT_EQ(OK, stubs.at(c.descriptor)->transact(c.code, data, &reply, android::IBinder::FLAG_ONEWAY));
        EXPECT_EQ(c.entry, gSeen.entry);
        // The stub turned the raw words into objects and the table entry marshalled them again, so
        // equality means that no field was lost, moved or altered on the way.
        EXPECT_EQ(c.fields.words, gSeen.words);
    }
    // Each stub refuses the token of another interface without reading on, and passes the code
    // after its last one to the base.
    const struct {
        const char* descriptor;
        // The first code after the interface's last one: IKiroCallback uses 1 to 6, so 7 must be
        // unknown to it, and the discovery interface has only code 1, so 2 must be.
        uint32_t pastLast;
    } bounds[] = {{kKiroDescriptor, 7},
                  {kDiscoveryDescriptor, 2},
                  {kDfuDescriptor, 5},
                  {kBulkClientDescriptor, 5},
                  {kBulkServerDescriptor, 5}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.descriptor);
        gSeen = Seen{};
        Parcel foreign;
        // Readable fields follow the wrong token on purpose. A stub that ignored the token would
        // find arguments to read and could reach its table, which the check for an empty entry
        // would show.
        Wire{tokenOf(kDescriptorOfNoCallback)}.append(accWords()).i(1).i(2).fill(&foreign);
        Parcel reply;
        EXPECT_STATUS(android::BAD_TYPE,
                      stubs.at(b.descriptor)->transact(1, foreign, &reply, android::IBinder::FLAG_ONEWAY));
        Parcel past;
        // The token is the right one this time, so the refusal can only be due to the code.
        Wire{tokenOf(b.descriptor)}.append(accWords()).fill(&past);
        EXPECT_STATUS(android::UNKNOWN_TRANSACTION,
                      stubs.at(b.descriptor)->transact(b.pastLast, past, &reply, android::IBinder::FLAG_ONEWAY));
        // Covers both transactions above: neither the foreign token nor the unknown code may reach
        // a table entry.
        EXPECT_EQ("", gSeen.entry);
    }
    // Later tests in the same process must find the tables as they were, not the recording ones.
    KiroClientCallbackProxy::mCallback = savedClient;
    KiroDiscoveryCallbackProxy::mCallback = savedDiscovery;
    KiroDfuCallbackProxy::mCallback = savedDfu;
    KiroBulkDataClientCallbackProxy::mCallback = savedBulkClient;
    KiroBulkDataServerCallbackProxy::mCallback = savedBulkServer;
}

TEST(KiroAidlCallbackProxies, TransportFailureIsTheStatus) {
    // Stands for a remote side that can no longer be reached: the transaction itself fails and no
    // reply is produced.
    class Failing : public android::BBinder {
    protected:
        android::status_t onTransact(uint32_t, const Parcel&, Parcel*, uint32_t) override {
            return android::DEAD_OBJECT;
        }
    };
    sp<IKiroCallback> proxy = new BpKiroCallback(new Failing());
    Status status = proxy->onServiceConnectionChanged(0);
    // A one-way call has no reply to read, so the result of transact() is the only error it can
    // report, and it has to arrive in the returned status.
    EXPECT_STATUS(android::DEAD_OBJECT, status.transactionError());
}

// The stub, served here by the simulated service in this process.
class KiroAidlManagerStub : public ::testing::Test {
protected:
    // The test framework builds a new fixture for every test, so each one starts with its own
    // service, an empty journal and no registered clients.
    sp<kiro::sim::SimAccessoryService> service =
            new kiro::sim::SimAccessoryService(kiro::sim::SimConfig::defaults());

    // Sends raw words after a genuine token, so a test can form requests that no proxy would
    // produce. The descriptor can be replaced to test the token check itself.
    android::status_t send(uint32_t code, const Wire& fields, Parcel* reply,
                           const String16& descriptor = I::descriptor) {
        Parcel data;
        data.writeInterfaceToken(descriptor);
        data.write(fields.words.data(), fields.words.size() * sizeof(int32_t));
        // Sent without flags, as a two-way call. The reply is rewound on return, so callers read
        // it from the first word.
        return service->transact(code, data, reply);
    }
};

TEST_F(KiroAidlManagerStub, ForeignTokenIsBadTypeWithoutReading) {
    Parcel reply;
    // Code and argument are valid for the manager, so the callback interface's token is the only
    // reason to refuse.
    EXPECT_STATUS(android::BAD_TYPE, send(I::ISCONNECTED, Wire().i(7), &reply, IKiroCallback::descriptor));
    // The journal holds the calls that reached the implementation; if it is empty, the stub
    // stopped the request before that.
    EXPECT_TRUE(service->journal().empty());
}

TEST_F(KiroAidlManagerStub, CodesOutsideTheInterfaceGoToTheBase) {
    Parcel reply;
    // The interface uses codes 1 to 44, so 45 and 0 are the nearest values outside it on either
    // side.
    EXPECT_STATUS(android::UNKNOWN_TRANSACTION, send(45, Wire().i(7), &reply));
    EXPECT_STATUS(android::UNKNOWN_TRANSACTION, send(0, Wire().i(7), &reply));
    EXPECT_TRUE(service->journal().empty());
    // The base still answers the platform's own codes.
    Parcel query;
    Parcel answer;
    // This query carries no interface token, so it must not run into the stub's token check. The
    // platform's base class answers it with the descriptor.
    ASSERT_EQ(OK, service->transact(android::IBinder::INTERFACE_TRANSACTION, query, &answer));
    EXPECT_EQ(I::descriptor, answer.readString16());
}

TEST_F(KiroAidlManagerStub, NullRecordOrCallbackIsAnsweredWithNullPointerException) {
    struct NullCase {
        uint32_t code;
        Wire fields;
    };
    // Each row has a null where an object belongs. In CONNECT, client id 1 is followed by the flag
    // 0 for the accessory; in the first manifest list, a count of 1 is followed by an element with
    // flag 0. In the WRITEDATA rows the negative number stands in place of the byte count, and the
    // two flags after it are present, so missing data is not the cause.
    const NullCase cases[] = {
            {I::CONNECT, Wire().i(1).i(0).i(0)},
            {I::ADDBULKDATAMANIFEST, Wire().i(1).i(0)},
            {I::SENDBULKDATAMANIFEST, Wire().i(1).append(accWords()).i(2).ints({1, 0})},
            // Every negative count is a null list or byte vector, not only -1.
            {I::SENDBULKDATAMANIFEST, Wire().i(1).append(accWords()).i(2).i(-2)},
            {I::WRITEDATA, Wire().i(1).append(accWords()).i(5).i(6).i(-1).ints({0, 0})},
            {I::WRITEDATA, Wire().i(1).append(accWords()).i(5).i(6).i(-2).ints({0, 0})},
            {I::WRITEDATA, Wire().i(1).append(accWords()).i(5).i(6).i(INT32_MIN).ints({0, 0})},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.code);
        Parcel reply;
        // The transaction succeeds and the refusal travels in the reply as an exception. Wrong
        // tokens and short requests differ: they fail the transaction itself.
        EXPECT_EQ(OK, send(c.code, c.fields, &reply));
        EXPECT_EQ(Status::EX_NULL_POINTER, reply.readExceptionCode());
    }
    // registerClient without a callback object.
    Parcel data;
    data.writeInterfaceToken(I::descriptor);
    // send() takes only plain words, and a binder argument has to be flattened by the platform, so
    // this request is built by hand.
    data.writeStrongBinder(nullptr);
    Parcel reply;
    EXPECT_EQ(OK, service->transact(I::REGISTERCLIENT, data, &reply));
    EXPECT_EQ(Status::EX_NULL_POINTER, reply.readExceptionCode());
    // One service handled all the requests above, so this single check covers every row and the
    // missing callback.
    EXPECT_TRUE(service->journal().empty());
}

// The same bound on the service side: a client announcing more manifests than it sent is refused
// before the list is sized, and the service never sees the call.
TEST_F(KiroAidlManagerStub, ListCountBeyondTheRequestIsBadValueAndNotServed) {
    // One manifest of five words follows the count.
    for (int32_t count : {0x7fffffff, 0x20000000, 6}) {
        SCOPED_TRACE(count);
        Parcel reply;
        // Five words follow the count, so 6 is the smallest count that is larger than what is
        // left. The client id, the accessory and the 2 before it are valid, so only the count can
        // cause the refusal.
        EXPECT_STATUS(android::BAD_VALUE,
                      send(I::SENDBULKDATAMANIFEST,
                           Wire().i(1).append(accWords()).i(2).i(count).append(manifestWords()), &reply));
    }
    EXPECT_TRUE(service->journal().empty());
}

TEST_F(KiroAidlManagerStub, ShortRequestIsATransportErrorAndNotServed) {
    Parcel reply;
    // CONNECT takes a client id, an accessory and one more integer, and that last integer is
    // missing. The error is the transaction's own result, not an exception in the reply.
    EXPECT_STATUS(android::NOT_ENOUGH_DATA, send(I::CONNECT, Wire().i(1).append(accWords()), &reply));
    EXPECT_TRUE(service->journal().empty());
}

// The result follows the status only when the implementation said ok.
TEST_F(KiroAidlManagerStub, FailedStatusIsWrittenWithoutResult) {
    // Makes the simulated service answer this code with an exception, so the stub's handling of a
    // failed status can be seen.
    service->failCall(I::GETTRANSACTIONLIMIT, Status::EX_UNSUPPORTED_OPERATION, "no");
    Parcel reply;
    ASSERT_EQ(OK, send(I::GETTRANSACTIONLIMIT, Wire().i(7), &reply));
    Status status;
    ASSERT_EQ(OK, status.readFromParcel(reply));
    EXPECT_EQ(Status::EX_UNSUPPORTED_OPERATION, status.exceptionCode());
    // The exception was read completely and nothing follows it, so the stub did not add a result
    // of its own.
    EXPECT_EQ(0u, reply.dataAvail());

    Parcel ok;
    ASSERT_EQ(OK, send(I::ISCONNECTED, Wire().i(7), &ok));
    // The successful counterpart: exactly two words, the ok status and the 1 for true.
    EXPECT_EQ(Wire().ints({0, 1}).words, wordsOf(ok));
}

// Scripted answers hold whether or not the service keeps a journal: the benchmarks run it without
// one, and an unscripted call then skips the script's lock.
TEST(KiroAidlManagerStubScript, FailuresAndNullRecordsWithAndWithoutJournal) {
    for (bool journal : {true, false}) {
        SCOPED_TRACE(journal ? "with a journal" : "without a journal");
        kiro::sim::SimConfig config = kiro::sim::SimConfig::defaults();
        config.journal = journal;
        sp<kiro::sim::SimAccessoryService> service =
                new kiro::sim::SimAccessoryService(std::move(config));
        // Serves both codes used here, since each takes a device id as its only argument. It
        // checks with EXPECT because an ASSERT cannot be used in a function that returns a value.
        auto ask = [&](uint32_t code, int32_t deviceId) {
            Parcel data;
            data.writeInterfaceToken(I::descriptor);
            data.writeInt32(deviceId);
            Parcel reply;
            EXPECT_EQ(OK, service->transact(code, data, &reply));
            return wordsOf(reply);
        };
        const std::vector<int32_t> connected = Wire().ints({0, 1}).words;
        EXPECT_EQ(connected, ask(I::ISCONNECTED, 7));
        service->failCall(I::ISCONNECTED, Status::EX_UNSUPPORTED_OPERATION, "no");
        const std::vector<int32_t> failed = ask(I::ISCONNECTED, 7);
        // Guards the access to the first word, which holds the exception code.
        ASSERT_FALSE(failed.empty());
        EXPECT_EQ(Status::EX_UNSUPPORTED_OPERATION, failed[0]);
        service->clearFailures();
        // The same answer as before the scripted failure shows that clearing it leaves nothing
        // behind.
        EXPECT_EQ(connected, ask(I::ISCONNECTED, 7));

        const std::vector<int32_t> present = ask(I::GETACCESSORYFEATUREPROPERTIES, 7);
        ASSERT_GE(present.size(), 2u);
        // Word 0 is the status and word 1 the presence flag, so 1 here means that the service
        // normally does return a record for device 7.
        EXPECT_EQ(1, present[1]);
        service->returnNullRecord(I::GETACCESSORYFEATUREPROPERTIES);
        // A null record is not a failure: the status stays ok, and the reply ends after the flag
        // 0.
        EXPECT_EQ(Wire().ints({0, 0}).words, ask(I::GETACCESSORYFEATUREPROPERTIES, 7));
    }
}

// What the simulated service refuses, as a real one does, next to what it still takes: each row
// is the call at its bound and just past it, or in its state and out of it.
TEST_F(KiroAidlManagerStub, RefusesWhatARealServiceRefuses) {
    using Manager = TalvaneMobileAccessoryManager;
    int32_t id = -1;
    ASSERT_TRUE(service->registerClient(new KiroClientCallbackProxy(), &id).isOk());
    // The rows below use 1 as the registered client's id, so the test cannot go on if the service
    // gave out another.
    ASSERT_EQ(1, id);
    const Accessory speaker(7, 0, String16("a"));
    // Differs from the speaker only in its device id, so the row that refuses it shows that the id
    // decides.
    const Accessory stranger(8, 0, String16("a"));
    const BulkDataManifest offered({1, 2}, 4);
    // Differs from the offered manifest only in its number, 5 instead of 4. The refused request
    // therefore shows that equal identifier bytes are not enough.
    const BulkDataManifest elsewhere({1, 2}, 5);
    auto bytes = [](size_t n) { return std::vector<uint8_t>(n, 0x5a); };
    // Builds a manifest from lengths alone, for the rows on either side of the limits of 16
    // identifier bytes and 128 bytes of category data.
    auto manifest = [](size_t idLength, size_t dataLength) {
        return BulkDataManifest(std::vector<uint8_t>(idLength, 1), 6, std::vector<uint8_t>(dataLength, 2));
    };
    // The result is read once the call (the argument) has run.
    int32_t v = 0;
    // Rows that return a tag are judged only by its sign, because the exact number depends on
    // earlier calls. A positive value reads "tag", a refused block gives "-1", and a status that
    // is not ok gives "failed".
    auto tag = [&v](Status st) -> std::string {
        return st.isOk() ? (v > 0 ? "tag" : std::to_string(v)) : "failed";
    };
    // For calls that return a result code the exact value matters, so it is passed on as text.
    auto code = [&v](Status st) -> std::string { return st.isOk() ? std::to_string(v) : "failed"; };
    const std::string ok = std::to_string(Manager::STATUS_SUCCESS);
    const std::string invalid = std::to_string(Manager::STATUS_FAIL_INVALID_PARAM);
    sp<kiro::sim::SimAccessoryService> s = service;
    std::vector<Accessory> list;
    // The rows run from top to bottom against one service and build on each other. Segments need
    // the update started before them, a completion needs the accepted request, the chunk limit of
    // 8 comes from the transfer started just before, and the client is unregistered near the end.
    // Moving a row changes what it tests.
    const struct {
        const char* name;
        std::function<std::string()> call;
        std::string expected;
    } rows[] = {
            {"list, own id",
             [&] {
                 s->getAvailableAccessories(1, &list);
                 return std::to_string(list.size());
             },
             "2"},
            {"list, id never given",
             [&] {
                 // The list still holds two accessories from the row before, so a size of 0 also
                 // shows that the call emptied it.
                 s->getAvailableAccessories(2, &list);
                 return std::to_string(list.size());
             },
             "0"},
            {"connected, id never given",
             [&] {
                 s->getConnectedAccessories(-1, &list);
                 return std::to_string(list.size());
             },
             "0"},
            {"connect, id never given", [&] { return code(s->connect(2, speaker, 0, &v)); }, invalid},
            {"disconnect, unknown accessory", [&] { return code(s->disconnect(1, stranger, &v)); }, invalid},
            {"block of 4096", [&] { return tag(s->writeData(1, speaker, 0, 0, bytes(4096), false, false, &v)); },
             "tag"},
            {"block of 4097", [&] { return tag(s->writeData(1, speaker, 0, 0, bytes(4097), false, false, &v)); },
             "-1"},
            {"empty block", [&] { return tag(s->writeData(1, speaker, 0, 0, {}, false, false, &v)); }, "-1"},
            {"message of 255", [&] { return tag(s->sendMessage(1, speaker, 3, bytes(255), true, &v)); }, "tag"},
            {"message of 256", [&] { return tag(s->sendMessage(1, speaker, 3, bytes(256), true, &v)); }, "-1"},
            {"segment before an update", [&] { return tag(s->UpdateComponent(1, speaker, bytes(1), &v)); }, "-1"},
            {"update started",
             [&] {
                 // Opens the update that the following segment rows need. It belongs to client 1,
                 // and the same segment call under id 2 is still refused.
                 return code(s->StartComponentUpdate(1, speaker, FirmwareComponent(1, String16("b")), 2,
                                                     String16(), &v));
             },
             ok},
            {"segment of 4096", [&] { return tag(s->UpdateComponent(1, speaker, bytes(4096), &v)); }, "tag"},
            {"segment of 4097", [&] { return tag(s->UpdateComponent(1, speaker, bytes(4097), &v)); }, "-1"},
            {"segment of another client", [&] { return tag(s->UpdateComponent(2, speaker, bytes(1), &v)); }, "-1"},
            {"commit ends the update",
             [&] { return code(s->CommitFirmware(1, speaker, FirmwareInformation(), true, &v)); }, ok},
            {"segment after the commit", [&] { return tag(s->UpdateComponent(1, speaker, bytes(1), &v)); }, "-1"},
            {"completion never requested",
             [&] { return code(s->notifyBulkDataCompleted(1, speaker, offered, {}, &v)); }, invalid},
            {"request not offered", [&] { return code(s->requestBulkData(1, speaker, elsewhere, 0, false, &v)); },
             invalid},
            {"request offered", [&] { return code(s->requestBulkData(1, speaker, offered, 0, false, &v)); }, ok},
            {"checksum of 33",
             [&] { return code(s->notifyBulkDataCompleted(1, speaker, offered, bytes(33), &v)); }, invalid},
            {"checksum of 32",
             [&] { return code(s->notifyBulkDataCompleted(1, speaker, offered, bytes(32), &v)); }, ok},
            {"completed twice", [&] { return code(s->notifyBulkDataCompleted(1, speaker, offered, {}, &v)); },
             invalid},
            {"options of 17", [&] { return code(s->getBulkDataManifest(1, speaker, 0, bytes(17), &v)); }, invalid},
            {"options of 16", [&] { return code(s->getBulkDataManifest(1, speaker, 0, bytes(16), &v)); }, ok},
            {"identifier of 17", [&] { return code(s->addBulkDataManifest(1, manifest(17, 0), &v)); }, invalid},
            {"category data of 129", [&] { return code(s->addBulkDataManifest(1, manifest(16, 129), &v)); },
             invalid},
            {"identifier of 16, data of 128",
             [&] { return code(s->addBulkDataManifest(1, manifest(16, 128), &v)); }, ok},
            {"manifest list with a long identifier",
             [&] {
                 // The first manifest is acceptable and only the second has an identifier of 17
                 // bytes, so one bad element is enough to refuse the whole list.
                 return code(s->sendBulkDataManifest(1, speaker, 0, {offered, manifest(17, 0)}, &v));
             },
             invalid},
            {"block size 0", [&] { return code(s->startBulkDataTransfer(1, speaker, offered, 0, 0, {}, &v)); },
             invalid},
            {"block size 4097",
             [&] { return code(s->startBulkDataTransfer(1, speaker, offered, 0, 4097, {}, &v)); }, invalid},
            {"metadata of 129",
             [&] { return code(s->startBulkDataTransfer(1, speaker, offered, 0, 8, bytes(129), &v)); }, invalid},
            {"block size 8",
             [&] { return code(s->startBulkDataTransfer(1, speaker, offered, 0, 8, bytes(128), &v)); }, ok},
            {"chunk of 9", [&] { return code(s->sendBulkDataBlock(1, speaker, bytes(9), &v)); }, invalid},
            {"chunk of 8", [&] { return code(s->sendBulkDataBlock(1, speaker, bytes(8), &v)); }, ok},
            {"unregistered",
             [&] {
                 // Starts as false, so the expected "true" can only come from the call.
                 bool b = false;
                 s->unregisterClient(1, &b);
                 return std::string(b ? "true" : "false");
             },
             "true"},
            {"list after unregistering",
             [&] {
                 // The same call with the same id gave two accessories in the first row. Once
                 // unregistered, the id is treated like one that was never given out.
                 s->getAvailableAccessories(1, &list);
                 return std::to_string(list.size());
             },
             "0"},
            {"block after unregistering",
             [&] { return tag(s->writeData(1, speaker, 0, 0, bytes(1), false, false, &v)); }, "-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // EXPECT lets the remaining rows run after a failure. Since later rows build on earlier
        // ones, the first failing row is the one to look at.
        EXPECT_EQ(row.expected, row.call());
    }
    service->waitIdle();
}

TEST(KiroAidlCallbackStub, UnknownCodeTokenAndNullRecord) {
    sp<KiroDiscoveryCallbackProxy> stub = new KiroDiscoveryCallbackProxy();
    Parcel data;
    data.writeInterfaceToken(IAccessoryDiscoveryCallback::descriptor);
    Parcel reply;
    // The discovery interface has a single code, so 2 is already outside it.
    EXPECT_STATUS(android::UNKNOWN_TRANSACTION, stub->transact(2, data, &reply, android::IBinder::FLAG_ONEWAY));

    Parcel foreign;
    foreign.writeInterfaceToken(IKiroCallback::descriptor);
    // Code 1 exists, so the foreign token alone causes this refusal.
    EXPECT_STATUS(android::BAD_TYPE, stub->transact(1, foreign, &reply, android::IBinder::FLAG_ONEWAY));

    Parcel nullRecord;
    nullRecord.writeInterfaceToken(IAccessoryDiscoveryCallback::descriptor);
    // A presence flag of 0 where the discovered accessory belongs.
    nullRecord.writeInt32(0);
    Parcel answer;
    // The stub is called directly in this process, so the reply parcel is available even with the
    // one-way flag set, and the exception written to it can be read. The transaction itself counts
    // as successful.
    EXPECT_EQ(OK, stub->transact(1, nullRecord, &answer, android::IBinder::FLAG_ONEWAY));
    EXPECT_EQ(Status::EX_NULL_POINTER, answer.readExceptionCode());
}

}  // namespace
