/*
 * Checks the cJSON_Utils functions for JSON Pointer, JSON Patch, JSON Merge Patch and key sorting,
 * mostly with tables of JSON text. The texts are parsed into trees, handed to the library, and the
 * resulting tree is compared with the expected one. Comparison goes through sameJson, which
 * ignores the order of object members, or through print where the exact text matters. Trees live
 * in Json handles, except where a call takes a tree over or its result is freed by hand.
 */
#include <cjson/cJSON.h>
#include <cjson/cJSON_Utils.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// cJSON_Delete frees a node together with its children, so a Json handle must hold the root of a
// tree, not a node found inside one.
struct JsonDeleter {
    void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// A malformed fixture is reported as a non-fatal failure and comes back as an empty handle,
// because the ASSERT macros cannot be used in a function that returns a value.
Json parse(const std::string& text) {
    Json json(cJSON_Parse(text.c_str()));
    EXPECT_NE(nullptr, json) << "bad fixture: " << text;
    return json;
}

// Null prints as a marker, so a failure message can be built for a missing tree. Otherwise the
// library's text is copied and then released with cJSON_free, the counterpart of cJSON's own
// allocator.
std::string print(const cJSON* json) {
    if (json == nullptr) {
        return "<null>";
    }
    char* text = cJSON_PrintUnformatted(json);
    std::string copy = text;
    cJSON_free(text);
    return copy;
}

::testing::AssertionResult sameJson(const cJSON* expected, const cJSON* actual) {
    // The last argument asks for case-sensitive keys. Array order counts but member order does
    // not, and a null on either side compares as different.
    if (cJSON_Compare(expected, actual, 1)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << print(expected) << ", got " << print(actual);
}

const char* kRfc6901Document =
    R"({"foo":["bar","baz"],"":0,"a/b":1,"c%d":2,"e^f":3,"g|h":4,"i\\j":5,"k\"l":6," ":7,"m~n":8})";

} // namespace

// Resolves each pointer, then turns the found node back into a pointer. In a pointer ~1 stands for
// a slash and ~0 for a tilde, so /a~1b reaches the key a/b with value 1, while /m~2n holds no
// valid escape and finds nothing.
TEST(CorvelOsalJsonUtils, PointersResolveAndAreFound) {
    Json doc = parse(kRfc6901Document);
    const struct {
        const char* pointer;
        const char* expected; // printed value, or nullptr for no element
        bool caseSensitive;
    } cases[] = {
        {"", kRfc6901Document, true}, {"/foo", R"(["bar","baz"])", true}, {"/foo/0", R"("bar")", true},
        {"/", "0", true},             {"/a~1b", "1", true},               {"/c%d", "2", true},
        {"/i\\j", "5", true},         {"/k\"l", "6", true},               {"/ ", "7", true},
        {"/m~0n", "8", true},         {"/foo/2", nullptr, true},          {"/foo/01", nullptr, true},
        {"/foo/-", nullptr, true},    {"/m~2n", nullptr, true},           {"foo", nullptr, true},
        {"/FOO/1", R"("baz")", false}, {"/FOO/1", nullptr, true},
    };
    for (const auto& c : cases) {
        cJSON* found = c.caseSensitive ? cJSONUtils_GetPointerCaseSensitive(doc.get(), c.pointer)
                                       : cJSONUtils_GetPointer(doc.get(), c.pointer);
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, found) << c.pointer;
        } else {
            Json expected = parse(c.expected);
            EXPECT_TRUE(sameJson(expected.get(), found)) << c.pointer;
            // The search goes by node identity, not by value, so it needs the very node that the
            // lookup returned. The path comes back as allocated text that this loop must free.
            char* back = cJSONUtils_FindPointerFromObjectTo(doc.get(), found);
            ASSERT_NE(nullptr, back) << c.pointer;
            // Looking up /FOO/1 without regard to case finds baz, but the way back spells the key
            // as stored, /foo/1, so the two texts would differ.
            if (c.caseSensitive) {
                EXPECT_STREQ(c.pointer, back);
            }
            cJSON_free(back);
        }
    }
    Json other = parse("[1]");
    EXPECT_EQ(nullptr, cJSONUtils_FindPointerFromObjectTo(doc.get(), other.get()));
    EXPECT_EQ(nullptr, cJSONUtils_GetPointer(nullptr, ""));
}

// Operations run in order on the document itself, and a failure does not undo the ones before it:
// in the row that adds b and then tests a against the string "1", b stays in the result.
TEST(CorvelOsalJsonUtils, ApplyPatchesFollowsJsonPatch) {
    const struct {
        const char* doc;
        const char* patches;
        bool ok;
        const char* result; // the document afterwards (unchanged on failure of the first patch)
    } cases[] = {
        {R"({"foo":"bar"})", R"([{"op":"add","path":"/baz","value":"qux"}])", true, R"({"foo":"bar","baz":"qux"})"},
        {R"({"foo":["bar","baz"]})", R"([{"op":"add","path":"/foo/1","value":"qux"}])", true, R"({"foo":["bar","qux","baz"]})"},
        {R"({"foo":["bar"]})", R"([{"op":"add","path":"/foo/-","value":["abc","def"]}])", true, R"({"foo":["bar",["abc","def"]]})"},
        {R"({"foo":["bar"]})", R"([{"op":"add","path":"/foo/1","value":1}])", true, R"({"foo":["bar",1]})"},
        {R"({"foo":"bar"})", R"([{"op":"add","path":"/foo","value":{"grass":"cow"}}])", true, R"({"foo":{"grass":"cow"}})"},
        {R"({"baz":"qux","foo":"bar"})", R"([{"op":"remove","path":"/baz"}])", true, R"({"foo":"bar"})"},
        {R"({"foo":["bar","qux","baz"]})", R"([{"op":"remove","path":"/foo/1"}])", true, R"({"foo":["bar","baz"]})"},
        {R"({"baz":"qux","foo":"bar"})", R"([{"op":"replace","path":"/baz","value":"boo"}])", true, R"({"baz":"boo","foo":"bar"})"},
        {R"({"foo":{"bar":"baz","waldo":"fred"},"qux":{"corge":"grault"}})",
         R"([{"op":"move","from":"/foo/waldo","path":"/qux/thud"}])", true,
         R"({"foo":{"bar":"baz"},"qux":{"corge":"grault","thud":"fred"}})"},
        {R"({"foo":["all","grass","cows","eat"]})", R"([{"op":"move","from":"/foo/1","path":"/foo/3"}])", true,
         R"({"foo":["all","cows","eat","grass"]})"},
        {R"({"a":{"b":1}})", R"([{"op":"copy","from":"/a","path":"/c"},{"op":"add","path":"/c/d","value":2}])", true,
         R"({"a":{"b":1},"c":{"b":1,"d":2}})"},
        {R"({"baz":"qux","foo":["a",2,"c"]})",
         R"([{"op":"test","path":"/baz","value":"qux"},{"op":"test","path":"/foo/1","value":2}])", true,
         R"({"baz":"qux","foo":["a",2,"c"]})"},
        {R"({"a":1})", R"([{"op":"replace","path":"","value":[1,2]}])", true, "[1,2]"},
        {R"({"a":1})", R"([{"op":"add","path":"/b","value":2},{"op":"test","path":"/a","value":"1"}])", false, R"({"a":1,"b":2})"},
        {R"({"foo":"bar"})", R"([{"op":"add","path":"/baz/bat","value":"qux"}])", false, R"({"foo":"bar"})"},
        {R"({"foo":[1]})", R"([{"op":"add","path":"/foo/2","value":3}])", false, R"({"foo":[1]})"},
        {R"({"foo":[1]})", R"([{"op":"remove","path":"/foo/1"}])", false, R"({"foo":[1]})"},
        {R"({"a":{"b":1}})", R"([{"op":"move","from":"/a","path":"/a/b/c"}])", false, R"({"a":{"b":1}})"},
        {R"({"a":{"b":1}})", R"([{"op":"move","from":"/a","path":"/x/y"}])", false, R"({"a":{"b":1}})"},
        {R"({"a":1})", R"([{"op":"remove","path":""}])", false, R"({"a":1})"},
        {R"({"a":1})", R"([{"op":"frobnicate","path":"/a"}])", false, R"({"a":1})"},
        {R"({"a":1})", R"([{"op":"add","path":"/b"}])", false, R"({"a":1})"},
        {R"({"a":1})", R"([{"op":"copy","path":"/b"}])", false, R"({"a":1})"},
        {R"({"a":1})", R"({"op":"add","path":"/b","value":1})", false, R"({"a":1})"},
    };
    // A move removes first and inserts second: taking index 1 out of all, grass, cows, eat leaves
    // three elements, so index 3 is then the end and grass lands last. An add may use an index
    // equal to the array size, but not one beyond it.
    for (const auto& c : cases) {
        Json doc = parse(c.doc);
        Json patches = parse(c.patches);
        int status = cJSONUtils_ApplyPatchesCaseSensitive(doc.get(), patches.get());
        EXPECT_EQ(c.ok, status == 0) << c.patches << " gave " << status;
        Json expected = parse(c.result);
        EXPECT_TRUE(sameJson(expected.get(), doc.get())) << c.patches;
    }
}

TEST(CorvelOsalJsonUtils, GeneratedPatchesTurnOneDocumentIntoTheOther) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {R"({"a":1,"b":"x","c":[1,2,3]})", R"({"a":2,"c":[1,5],"d":{"e":null}})"},
        {R"({"list":[1]})", R"({"list":[1,[2],{"three":3}]})"},
        {R"({"a/b":{"m~n":true}})", R"({"a/b":{"m~n":false,"x/y~z":1}})"},
        {R"([{"id":1},{"id":2}])", R"([{"id":1,"name":"w"}])"},
        {R"({"same":[1,{"x":1}]})", R"({"same":[1,{"x":1}]})"},
        {R"("text")", R"({"now":"object"})"},
    };
    for (const auto& c : cases) {
        Json from = parse(c.from);
        Json to = parse(c.to);
        Json patches(cJSONUtils_GeneratePatchesCaseSensitive(from.get(), to.get()));
        ASSERT_NE(nullptr, patches);
        // The patches are applied to a copy of the first document. The comparison then ignores any
        // member order that generating or applying them has changed.
        Json applied(cJSON_Duplicate(from.get(), 1));
        EXPECT_EQ(0, cJSONUtils_ApplyPatchesCaseSensitive(applied.get(), patches.get())) << print(patches.get());
        EXPECT_TRUE(sameJson(to.get(), applied.get())) << print(patches.get());
    }
    Json a = parse(R"({"k":[1,2]})");
    Json b = parse(R"({"k":[1,2]})");
    Json none(cJSONUtils_GeneratePatches(a.get(), b.get()));
    EXPECT_EQ(0, cJSON_GetArraySize(none.get()));

    Json manual(cJSON_CreateArray());
    Json value = parse("[7]");
    // The handle still frees this value at the end of the test, so the operation has to hold a
    // copy of it.
    cJSONUtils_AddPatchToArray(manual.get(), "add", "/k/-", value.get());
    cJSONUtils_AddPatchToArray(manual.get(), "remove", "/k/0", nullptr);
    EXPECT_EQ(R"([{"op":"add","path":"/k/-","value":[7]},{"op":"remove","path":"/k/0"}])", print(manual.get()));
    // The list [1,2] becomes [1,2,[7]] and then, with index 0 removed, [2,[7]].
    EXPECT_EQ(0, cJSONUtils_ApplyPatches(a.get(), manual.get()));
    EXPECT_EQ(R"({"k":[2,[7]]})", print(a.get()));
}

// In a merge patch null removes a member, objects merge recursively, and anything else, arrays
// included, replaces the target whole. A target that is no object counts as an empty one, so [1,2]
// patched with {"a":"b","c":null} gives {"a":"b"}.
TEST(CorvelOsalJsonUtils, MergePatchFollowsJsonMergePatch) {
    const struct {
        const char* target;
        const char* patch;
        const char* result;
    } cases[] = {
        {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
        {R"({"a":"b"})", R"({"a":null})", R"({})"},
        {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
        {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
        {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
        {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
        {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
        {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
        {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
        {R"({"a":"foo"})", "null", "null"},
        {R"({"a":"foo"})", R"("bar")", R"("bar")"},
        {R"({"e":null})", R"({"a":1})", R"({"e":null,"a":1})"},
        {"[1,2]", R"({"a":"b","c":null})", R"({"a":"b"})"},
        {"{}", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
    };
    for (const auto& c : cases) {
        // The merge takes the target over and may return a different tree, so the target is a raw
        // pointer and only the result gets a handle.
        cJSON* target = cJSON_Parse(c.target);
        Json patch = parse(c.patch);
        Json merged(cJSONUtils_MergePatchCaseSensitive(target, patch.get()));
        Json expected = parse(c.result);
        EXPECT_TRUE(sameJson(expected.get(), merged.get())) << c.target << " + " << c.patch;

        // The generated merge patch between the two ends leads to the same result.
        Json from = parse(c.target);
        Json to = parse(c.result);
        cJSON* generated = cJSONUtils_GenerateMergePatchCaseSensitive(from.get(), to.get());
        // Null means there is nothing to change, and the plain copy then stands for the result.
        // The merge consumes the copy but not the patch, which is freed below.
        Json again(generated == nullptr ? cJSON_Duplicate(from.get(), 1)
                                        : cJSONUtils_MergePatchCaseSensitive(cJSON_Duplicate(from.get(), 1), generated));
        cJSON_Delete(generated);
        if (!cJSON_IsObject(to.get()) || !cJSON_HasObjectItem(to.get(), "e")) {
            // A null member cannot be expressed by a merge patch; the others round-trip.
            EXPECT_TRUE(sameJson(to.get(), again.get())) << c.target << " -> " << c.result;
        }
    }
    Json a = parse(R"({"x":{"y":1}})");
    Json b = parse(R"({"x":{"y":1}})");
    // Unlike the patch array in the test above, equal documents give no tree at all.
    EXPECT_EQ(nullptr, cJSONUtils_GenerateMergePatch(a.get(), b.get()));
}

TEST(CorvelOsalJsonUtils, SortObjectOrdersMembersByKey) {
    Json insensitive = parse(R"({"b":1,"a":2,"C":3})");
    cJSONUtils_SortObject(insensitive.get());
    // The printed text is compared, since sameJson would accept any member order.
    EXPECT_EQ(R"({"a":2,"b":1,"C":3})", print(insensitive.get()));
    Json sensitive = parse(R"({"b":1,"a":2,"C":3})");
    cJSONUtils_SortObjectCaseSensitive(sensitive.get());
    // By byte value an upper-case C comes before a lower-case a.
    EXPECT_EQ(R"({"C":3,"a":2,"b":1})", print(sensitive.get()));
    // The list stays well formed: appending after the sort lands at the end.
    cJSON_AddNumberToObject(sensitive.get(), "z", 4);
    EXPECT_EQ(R"({"C":3,"a":2,"b":1,"z":4})", print(sensitive.get()));
}
