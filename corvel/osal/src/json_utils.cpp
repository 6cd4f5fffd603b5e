// JSON Pointer, Patch and Merge Patch over the carried cJSON, for the pairing core. Built only on
// cJSON's public API and its tree layout (next/prev/child, with the first child's prev naming the
// last one).

#include <cjson/cJSON_Utils.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Finds, edits and compares nodes of cJSON trees by path text, and turns the difference between
// two trees into a patch or merge patch that can be applied again. getPointer resolves paths for
// the other helpers. applyPatches hands a patch array to applyPatch one operation at a time, which
// changes the tree through addAt, detachAt or a replacement in place. createPatches and
// generateMergePatch walk two objects side by side, so both member lists must first be put in
// order by sortObject. The public functions at the end choose the case rule where one applies.
enum PatchError {
    kPatchOk = 0,
    kNotAnArray = 1,
    kMissingPath = 2,
    kBadOperation = 3,
    kRemoveRoot = 4,
    kNoSuchElement = 5,
    kMissingFrom = 6,
    kMissingValue = 7,
    kBadPointer = 8,
    kNoSuchParent = 9,
    kTestFailed = 10,
    kBadIndex = 11,
    kNotAContainer = 12,
    kMoveIntoItself = 13,
    kNoMemory = 14,
};

// Orders keys for sorting and merging as well as testing equality. A null key sorts after a real
// one and equals another null, so keyless items still have a consistent order.
int compareKeys(const char* a, const char* b, bool caseSensitive) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 0 : (a == nullptr ? 1 : -1);
    }
    return caseSensitive ? strcmp(a, b) : strcasecmp(a, b);
}

// The low byte holds the JSON type; the bits above it are ownership flags such as
// cJSON_IsReference, which must not make two equal values look different.
int typeOf(const cJSON* item) {
    return item->type & 0xFF;
}

// Inverse of decodeToken: the key "a/b~c" becomes "a~1b~0c", so a slash inside a key is not taken
// for a path separator.
std::string escapeToken(const char* key) {
    std::string token;
    for (const char* c = key; *c != '\0'; ++c) {
        if (*c == '~') {
            token += "~0";
        } else if (*c == '/') {
            token += "~1";
        } else {
            token += *c;
        }
    }
    return token;
}

// Decodes one reference token, from just after its '/' to the next '/' or the end.
bool decodeToken(const char** cursor, std::string* token) {
    token->clear();
    // Works on a local cursor, so after a bad escape the caller's cursor has not moved, although
    // the token may be partly filled. For "a~1b/c" the token becomes "a/b" and the cursor stops on
    // the second slash.
    const char* c = *cursor;
    while (*c != '\0' && *c != '/') {
        if (*c == '~') {
            if (c[1] == '0') {
                *token += '~';
            } else if (c[1] == '1') {
                *token += '/';
            } else {
                // A "~" at the very end also lands here, because c[1] is then the terminator; the
                // scan never steps past it.
                return false;
            }
            c += 2;
        } else {
            *token += *c++;
        }
    }
    *cursor = c;
    return true;
}

// Array indexes are plain decimal numbers without leading zeros.
bool parseIndex(const std::string& token, int* index) {
    // Nine digits at most keep the value at or below 999999999, so the arithmetic below cannot
    // overflow an int. "0" passes, "01" does not, and "-" fails the digit check, which is why
    // addAt handles it separately.
    if (token.empty() || token.size() > 9 || (token.size() > 1 && token[0] == '0')) {
        return false;
    }
    int value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    *index = value;
    return true;
}

// Takes one step down the tree with an already decoded token. Scalars have no children and give
// null, as do an unusable index and an unknown key.
cJSON* childOf(cJSON* parent, const std::string& token, bool caseSensitive) {
    if (cJSON_IsArray(parent)) {
        int index = 0;
        if (!parseIndex(token, &index) || index >= cJSON_GetArraySize(parent)) {
            return nullptr;
        }
        return cJSON_GetArrayItem(parent, index);
    }
    if (cJSON_IsObject(parent)) {
        // With duplicate keys, or keys that differ just in case when case is ignored, the first
        // match in list order wins.
        for (cJSON* child = parent->child; child != nullptr; child = child->next) {
            if (compareKeys(child->string, token.c_str(), caseSensitive) == 0) {
                return child;
            }
        }
    }
    return nullptr;
}

// Walks one token per round: for "/a/0" it takes member "a", then element 0 of that. The result
// still belongs to the tree and must not be freed by the caller.
cJSON* getPointer(cJSON* object, const char* pointer, bool caseSensitive) {
    if (object == nullptr || pointer == nullptr) {
        return nullptr;
    }
    cJSON* current = object;
    std::string token;
    // An empty pointer skips the loop and yields the object itself. A lookup that fails halfway
    // ends the loop with current null.
    while (*pointer == '/' && current != nullptr) {
        ++pointer;
        if (!decodeToken(&pointer, &token)) {
            return nullptr;
        }
        current = childOf(current, token, caseSensitive);
    }
    // Text left over means the pointer did not start with a slash, as in "name", or that a step
    // found nothing before the end.
    return *pointer == '\0' ? current : nullptr;
}

// Splits a non-empty pointer into its parent's pointer and its last token.
bool splitPointer(const char* pointer, std::string* parent, std::string* last) {
    // Searching the raw text is enough, since a slash within a key is written "~1". "/a/b~1c"
    // splits into "/a" and "b/c"; the parent stays encoded for getPointer to decode, while the
    // last token is decoded for direct use. "/a" gives an empty parent, which is the root.
    const char* slash = strrchr(pointer, '/');
    if (slash == nullptr) {
        return false;
    }
    parent->assign(pointer, static_cast<size_t>(slash - pointer));
    const char* cursor = slash + 1;
    return decodeToken(&cursor, last);
}

// Gives the item its own copy of the key. The copy is made before the old key is released, so a
// failed allocation leaves the item as it was.
bool setKey(cJSON* item, const char* key) {
    auto* copy = static_cast<char*>(cJSON_malloc(strlen(key) + 1));
    if (copy == nullptr) {
        return false;
    }
    strcpy(copy, key);
    // A key marked constant is borrowed and must not be freed. The flag is cleared below because
    // the new key is owned and has to be freed with the item.
    if (!(item->type & cJSON_StringIsConst)) {
        cJSON_free(item->string);
    }
    item->string = copy;
    item->type &= ~cJSON_StringIsConst;
    return true;
}

// Gives root the content of value (which it consumes) while root keeps its place and key, since
// callers hold the root by pointer.
void replaceContent(cJSON* root, cJSON* value) {
    // A reference node borrows its child and string, so they are left for their real owner.
    if (!(root->type & cJSON_IsReference)) {
        cJSON_Delete(root->child);
        cJSON_free(root->valuestring);
    }
    root->child = value->child;
    root->valuestring = value->valuestring;
    root->valueint = value->valueint;
    root->valuedouble = value->valuedouble;
    // Type and content flags follow the new value, but the constant-key flag describes root's own
    // key, which does not change here, so it is kept from root.
    root->type = (value->type & ~(cJSON_StringIsConst | cJSON_IsReference)) | (root->type & cJSON_StringIsConst);
    // The moved pointers must be cleared first, or cJSON_Delete would free the tree that root has
    // just taken over.
    value->child = nullptr;
    value->valuestring = nullptr;
    value->type = cJSON_NULL;
    cJSON_Delete(value);
}

// Inserts item before the element at index (appends at the size). The system's
// cJSON_InsertItemInArray refuses inserts in the middle of some arrays, so the links are set
// here, finding the predecessor by walking rather than trusting each element's prev.
void insertInArray(cJSON* array, int index, cJSON* item) {
    cJSON* before = nullptr;
    cJSON* at = array->child;
    for (int i = 0; i < index && at != nullptr; ++i) {
        before = at;
        at = at->next;
    }
    // Covers an empty array and an index at the size. cJSON_AddItemToArray then also updates the
    // first element's prev to name the new last one.
    if (at == nullptr) {
        cJSON_AddItemToArray(array, item);
        return;
    }
    item->next = at;
    if (before == nullptr) {
        // The new head inherits the link to the tail. Inserting x at 0 in [a, b] gives x.prev = b
        // and a.prev = x, while b.next stays null.
        item->prev = at->prev; // the last element
        array->child = item;
    } else {
        before->next = item;
        item->prev = before;
    }
    at->prev = item;
}

// Places value (consumed on success only) at pointer, as the patch "add" operation does.
int addAt(cJSON* root, const char* pointer, cJSON* value, bool caseSensitive) {
    // The root has no parent to insert into, so its content is exchanged instead and pointers to
    // the root stay valid.
    if (*pointer == '\0') {
        replaceContent(root, value);
        return kPatchOk;
    }
    std::string parentPointer, token;
    if (!splitPointer(pointer, &parentPointer, &token)) {
        return kBadPointer;
    }
    cJSON* parent = getPointer(root, parentPointer.c_str(), caseSensitive);
    if (parent == nullptr) {
        return kNoSuchParent;
    }
    if (cJSON_IsArray(parent)) {
        // An element carries no key, whatever member it was copied or moved from.
        if (value->string != nullptr && !(value->type & cJSON_StringIsConst)) {
            cJSON_free(value->string);
        }
        value->string = nullptr;
        value->type &= ~cJSON_StringIsConst;
        // "-" names the place after the last element, so it appends.
        if (token == "-") {
            return cJSON_AddItemToArray(parent, value) ? kPatchOk : kNoMemory;
        }
        int index = 0;
        // An index equal to the size is allowed and appends: with two elements "2" is accepted and
        // "3" gives kBadIndex. This differs from childOf, where the element must already exist.
        if (!parseIndex(token, &index) || index > cJSON_GetArraySize(parent)) {
            return kBadIndex;
        }
        insertInArray(parent, index, value);
        return kPatchOk;
    }
    if (cJSON_IsObject(parent)) {
        cJSON* existing = childOf(parent, token, caseSensitive);
        if (existing != nullptr) {
            // Adding an existing member replaces it where it stands. cJSON_ReplaceItemViaPointer
            // leaves the new item's key alone, so the key has to be set before the exchange.
            if (!setKey(value, token.c_str())) {
                return kNoMemory;
            }
            return cJSON_ReplaceItemViaPointer(parent, existing, value) ? kPatchOk : kNoMemory;
        }
        return cJSON_AddItemToObject(parent, token.c_str(), value) ? kPatchOk : kNoMemory;
    }
    return kNotAContainer;
}

// Unlinks the node and passes its ownership to the caller. Null covers the root, a malformed
// pointer and a missing element alike, and the tree is then unchanged.
cJSON* detachAt(cJSON* root, const char* pointer, bool caseSensitive) {
    std::string parentPointer, token;
    if (*pointer == '\0' || !splitPointer(pointer, &parentPointer, &token)) {
        return nullptr;
    }
    cJSON* parent = getPointer(root, parentPointer.c_str(), caseSensitive);
    cJSON* target = parent != nullptr ? childOf(parent, token, caseSensitive) : nullptr;
    return target != nullptr ? cJSON_DetachItemViaPointer(parent, target) : nullptr;
}

// A member of another type counts as absent. The text returned belongs to the patch, so it lives
// no longer than the patch does.
const char* stringMember(const cJSON* patch, const char* name) {
    const cJSON* member = cJSON_GetObjectItemCaseSensitive(patch, name);
    return cJSON_IsString(member) ? member->valuestring : nullptr;
}

int addCopy(cJSON* root, const char* path, const cJSON* source, bool caseSensitive) {
    // The deep copy comes before any change to the tree. When "copy" takes "/a" to the root,
    // replacing the content frees the source itself, and copying "/a" to "/a/b" must not produce a
    // loop. It also leaves the patch document whole.
    cJSON* value = cJSON_Duplicate(source, 1);
    if (value == nullptr) {
        return kNoMemory;
    }
    int status = addAt(root, path, value, caseSensitive);
    // addAt takes the copy on success only, so a failure leaves it to be freed here.
    if (status != kPatchOk) {
        cJSON_Delete(value);
    }
    return status;
}

int applyPatch(cJSON* root, const cJSON* patch, bool caseSensitive) {
    // The member names of the operation are matched exactly, whatever caseSensitive says; that
    // flag governs the document being patched.
    const char* path = stringMember(patch, "path");
    if (path == nullptr) {
        return kMissingPath;
    }
    const char* op = stringMember(patch, "op");
    if (op == nullptr) {
        return kBadOperation;
    }
    // A JSON null is a real node, so "value": null counts as present; a null pointer here means
    // the member is missing. Value and from are checked later, by the operations that need them.
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(patch, "value");
    const char* from = stringMember(patch, "from");

    if (strcmp(op, "test") == 0) {
        cJSON* target = getPointer(root, path, caseSensitive);
        if (target == nullptr) {
            return kNoSuchElement;
        }
        if (value == nullptr) {
            return kMissingValue;
        }
        return cJSON_Compare(target, value, caseSensitive) ? kPatchOk : kTestFailed;
    }
    if (strcmp(op, "add") == 0) {
        return value != nullptr ? addCopy(root, path, value, caseSensitive) : kMissingValue;
    }
    if (strcmp(op, "remove") == 0) {
        // Callers hold the root by pointer, so it cannot be taken away from them.
        if (*path == '\0') {
            return kRemoveRoot;
        }
        cJSON* removed = detachAt(root, path, caseSensitive);
        if (removed == nullptr) {
            return kNoSuchElement;
        }
        cJSON_Delete(removed);
        return kPatchOk;
    }
    if (strcmp(op, "replace") == 0) {
        if (value == nullptr) {
            return kMissingValue;
        }
        cJSON* target = getPointer(root, path, caseSensitive);
        if (target == nullptr) {
            return kNoSuchElement;
        }
        // The root goes through addCopy so that its node survives and just the content changes.
        if (*path == '\0') {
            return addCopy(root, path, value, caseSensitive);
        }
        cJSON* replacement = cJSON_Duplicate(value, 1);
        if (replacement == nullptr) {
            return kNoMemory;
        }
        std::string parentPointer, token;
        // The result needs no check: target was found and is not the root, so the path starts with
        // a slash, its last token decodes and its parent exists.
        splitPointer(path, &parentPointer, &token);
        cJSON* parent = getPointer(root, parentPointer.c_str(), caseSensitive);
        // The member keeps its present spelling: replacing "/NAME" while ignoring case leaves a
        // key "name" as it is, whereas "add" writes the spelling of the path. Array elements have
        // no key and skip setKey.
        if ((target->string != nullptr && !setKey(replacement, target->string)) ||
            !cJSON_ReplaceItemViaPointer(parent, target, replacement)) {
            cJSON_Delete(replacement);
            return kNoMemory;
        }
        return kPatchOk;
    }
    if (strcmp(op, "copy") == 0) {
        if (from == nullptr) {
            return kMissingFrom;
        }
        cJSON* source = getPointer(root, from, caseSensitive);
        return source != nullptr ? addCopy(root, path, source, caseSensitive) : kNoSuchElement;
    }
    if (strcmp(op, "move") == 0) {
        if (from == nullptr) {
            return kMissingFrom;
        }
        // Moving something onto itself changes nothing, but the element must still exist.
        if (strcmp(from, path) == 0) {
            return getPointer(root, from, caseSensitive) != nullptr ? kPatchOk : kNoSuchElement;
        }
        const size_t fromLength = strlen(from);
        // Refuses a destination below the source, which would vanish with the detached node. From
        // "/a", the path "/a/b" is refused, but "/ab" passes because the character after the
        // shared prefix is not a slash. An empty from is the root, which contains every
        // destination.
        if (strncmp(from, path, fromLength) == 0 && (path[fromLength] == '/' || fromLength == 0)) {
            return kMoveIntoItself;
        }
        // Detaching first means that the destination is resolved in the tree without the moved
        // node. Moving "/0" to "/2" in [a, b, c] leaves [b, c], where index 2 appends, giving [b,
        // c, a].
        cJSON* moved = detachAt(root, from, caseSensitive);
        if (moved == nullptr) {
            return kNoSuchElement;
        }
        int status = addAt(root, path, moved, caseSensitive);
        // After a failed move the node is put back under from. An array element returns to its
        // index, while an object member is appended at the end. The status returned is still that
        // of the failed move.
        if (status != kPatchOk && addAt(root, from, moved, caseSensitive) != kPatchOk) {
            // Putting it back where it was cannot fail short of memory; never leak it.
            cJSON_Delete(moved);
        }
        return status;
    }
    return kBadOperation;
}

int applyPatches(cJSON* object, const cJSON* patches, bool caseSensitive) {
    if (object == nullptr || !cJSON_IsArray(patches)) {
        return kNotAnArray;
    }
    // Operations run in order on the live tree, so later paths see earlier changes. The first
    // failure stops the run and what came before stays applied; a caller that needs all or nothing
    // must patch a duplicate. An empty array succeeds.
    for (const cJSON* patch = patches->child; patch != nullptr; patch = patch->next) {
        int status = applyPatch(object, patch, caseSensitive);
        if (status != kPatchOk) {
            return status;
        }
    }
    return kPatchOk;
}

// Sorts one level and leaves nested objects alone. No node is copied or freed, so pointers to
// members stay valid, but the member order the caller sees does change.
void sortObject(cJSON* object, bool caseSensitive) {
    if (object == nullptr || object->child == nullptr) {
        return;
    }
    std::vector<cJSON*> members;
    for (cJSON* child = object->child; child != nullptr; child = child->next) {
        members.push_back(child);
    }
    // A stable sort keeps members with equal keys in their former order.
    std::stable_sort(members.begin(), members.end(), [caseSensitive](const cJSON* a, const cJSON* b) {
        return compareKeys(a->string, b->string, caseSensitive) < 0;
    });
    const size_t count = members.size();
    for (size_t i = 0; i < count; ++i) {
        // Restores cJSON's list layout: the first prev names the last member and the last next is
        // null. A single member names itself.
        members[i]->prev = i == 0 ? members[count - 1] : members[i - 1];
        members[i]->next = i + 1 == count ? nullptr : members[i + 1];
    }
    object->child = members[0];
}

// The tolerance grows with the larger magnitude, which absorbs rounding differences. Two zeros are
// equal, since 0 <= 0, but zero and a tiny non-zero number are not.
bool sameNumber(double a, double b) {
    return std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * DBL_EPSILON;
}

void addPatch(cJSON* patches, const char* op, const std::string& path, const cJSON* value) {
    cJSONUtils_AddPatchToArray(patches, op, path.c_str(), value);
}

// Appends the operations that turn from into to. They are meant to be applied in the order
// written, since array removals count on the earlier ones having been done.
void createPatches(cJSON* patches, const std::string& path, cJSON* from, cJSON* to, bool caseSensitive) {
    if (typeOf(from) != typeOf(to)) {
        addPatch(patches, "replace", path, to);
        return;
    }
    switch (typeOf(from)) {
    case cJSON_Number:
        // The integer field is compared as well, because code using cJSON may read either field.
        if (from->valueint != to->valueint || !sameNumber(from->valuedouble, to->valuedouble)) {
            addPatch(patches, "replace", path, to);
        }
        return;
    case cJSON_String:
    case cJSON_Raw:
        if (compareKeys(from->valuestring, to->valuestring, true) != 0) {
            addPatch(patches, "replace", path, to);
        }
        return;
    case cJSON_Array: {
        cJSON* a = from->child;
        cJSON* b = to->child;
        int index = 0;
        // Elements are paired by position and no shift is detected: turning [1, 2, 3] into [2, 3]
        // gives replace "/0", replace "/1" and remove "/2".
        for (; a != nullptr && b != nullptr; a = a->next, b = b->next, ++index) {
            createPatches(patches, path + "/" + std::to_string(index), a, b, caseSensitive);
        }
        // Surplus elements go from the end of the common part; each removal shifts the next one
        // to the same index.
        for (; a != nullptr; a = a->next) {
            addPatch(patches, "remove", path + "/" + std::to_string(index), nullptr);
        }
        for (; b != nullptr; b = b->next) {
            // Appending with "-" in list order rebuilds the tail without counting indexes.
            addPatch(patches, "add", path + "/-", b);
        }
        return;
    }
    case cJSON_Object: {
        // Both inputs are reordered in place, so the walk below can match members in a single
        // pass.
        sortObject(from, caseSensitive);
        sortObject(to, caseSensitive);
        cJSON* a = from->child;
        cJSON* b = to->child;
        while (a != nullptr || b != nullptr) {
            // A list that has run out counts as the larger side, so the rest of the other is
            // drained. For members a, b against b, c the walk removes a, compares b and adds c.
            int order = a == nullptr ? 1 : b == nullptr ? -1 : compareKeys(a->string, b->string, caseSensitive);
            if (order < 0) {
                addPatch(patches, "remove", path + "/" + escapeToken(a->string), nullptr);
                a = a->next;
            } else if (order > 0) {
                addPatch(patches, "add", path + "/" + escapeToken(b->string), b);
                b = b->next;
            } else {
                createPatches(patches, path + "/" + escapeToken(a->string), a, b, caseSensitive);
                a = a->next;
                b = b->next;
            }
        }
        return;
    }
    // True, false and null carry no further value; true and false are distinct types in cJSON, so
    // the type check at the top has already settled them.
    default:
        return;
    }
}

// Consumes target and returns the tree that takes its place, or null on failure. Target
// {"a":1,"b":{"x":1}} with patch {"a":null,"b":{"x":null,"y":2}} gives {"b":{"y":2}}.
cJSON* mergePatch(cJSON* target, const cJSON* patch, bool caseSensitive) {
    if (!cJSON_IsObject(patch)) {
        cJSON_Delete(target);
        return cJSON_Duplicate(patch, 1);
    }
    // A target that is absent or not an object starts again as an empty one. Nested patch objects
    // therefore go through the same loop, which keeps their null members out of the result.
    if (!cJSON_IsObject(target)) {
        cJSON_Delete(target);
        target = cJSON_CreateObject();
        if (target == nullptr) {
            return nullptr;
        }
    }
    for (const cJSON* member = patch->child; member != nullptr; member = member->next) {
        if (member->string == nullptr) {
            continue;
        }
        if (cJSON_IsNull(member)) {
            if (caseSensitive) {
                cJSON_DeleteItemFromObjectCaseSensitive(target, member->string);
            } else {
                cJSON_DeleteItemFromObject(target, member->string);
            }
            continue;
        }
        // The recursive call consumes its target, so the member must be unlinked first; otherwise
        // the failure path below would free it twice. Changed members are added back at the end of
        // the object.
        cJSON* current = caseSensitive ? cJSON_DetachItemFromObjectCaseSensitive(target, member->string)
                                       : cJSON_DetachItemFromObject(target, member->string);
        cJSON* merged = mergePatch(current, member, caseSensitive);
        if (merged == nullptr || !cJSON_AddItemToObject(target, member->string, merged)) {
            cJSON_Delete(merged);
            cJSON_Delete(target);
            return nullptr;
        }
    }
    return target;
}

// Null means either that two objects do not differ or that memory ran out. If either side is not
// an object, the patch is a full copy of to, even when both are equal. Two objects are sorted in
// place as a side effect.
cJSON* generateMergePatch(cJSON* from, cJSON* to, bool caseSensitive) {
    if (to == nullptr) {
        return cJSON_CreateNull();
    }
    if (!cJSON_IsObject(to) || !cJSON_IsObject(from)) {
        return cJSON_Duplicate(to, 1);
    }
    sortObject(from, caseSensitive);
    sortObject(to, caseSensitive);
    cJSON* patch = cJSON_CreateObject();
    if (patch == nullptr) {
        return nullptr;
    }
    cJSON* a = from->child;
    cJSON* b = to->child;
    while (a != nullptr || b != nullptr) {
        int order = a == nullptr ? 1 : b == nullptr ? -1 : compareKeys(a->string, b->string, caseSensitive);
        if (order < 0) {
            // In a merge patch a null member means removal.
            cJSON_AddItemToObject(patch, a->string, cJSON_CreateNull());
            a = a->next;
        } else if (order > 0) {
            cJSON_AddItemToObject(patch, b->string, cJSON_Duplicate(b, 1));
            b = b->next;
        } else {
            // Equal members are left out and changed ones recurse, so nested objects list just
            // their changes: {"a":{"x":1,"y":2}} to {"a":{"x":1,"y":3}} gives {"a":{"y":3}}.
            // Arrays are copied whole.
            if (!cJSON_Compare(a, b, caseSensitive)) {
                cJSON_AddItemToObject(patch, a->string, generateMergePatch(a, b, caseSensitive));
            }
            a = a->next;
            b = b->next;
        }
    }
    if (patch->child == nullptr) {
        cJSON_Delete(patch);
        return nullptr;
    }
    return patch;
}

// Searches depth first for the node itself, comparing addresses and not content. The path grows
// from the inside out: for the second element of "a" the match gives "", its array "/1" and the
// root "/a/1".
bool findPointer(const cJSON* object, const cJSON* target, std::string* path) {
    if (object == target) {
        return true;
    }
    int index = 0;
    for (const cJSON* child = object->child; child != nullptr; child = child->next, ++index) {
        std::string below;
        if (findPointer(child, target, &below)) {
            const std::string token = cJSON_IsArray(object) ? std::to_string(index) : escapeToken(child->string ? child->string : "");
            *path = "/" + token + below;
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

// The node returned remains part of object's tree.
CJSON_PUBLIC(cJSON *) cJSONUtils_GetPointer(cJSON * const object, const char *pointer) {
    return getPointer(object, pointer, false);
}

CJSON_PUBLIC(cJSON *) cJSONUtils_GetPointerCaseSensitive(cJSON * const object, const char *pointer) {
    return getPointer(object, pointer, true);
}

// The caller owns the array returned, which is empty when nothing differs. Objects compared on the
// way have their members sorted in both inputs.
CJSON_PUBLIC(cJSON *) cJSONUtils_GeneratePatches(cJSON * const from, cJSON * const to) {
    if (from == nullptr || to == nullptr) {
        return nullptr;
    }
    cJSON* patches = cJSON_CreateArray();
    if (patches != nullptr) {
        createPatches(patches, "", from, to, false);
    }
    return patches;
}

CJSON_PUBLIC(cJSON *) cJSONUtils_GeneratePatchesCaseSensitive(cJSON * const from, cJSON * const to) {
    if (from == nullptr || to == nullptr) {
        return nullptr;
    }
    cJSON* patches = cJSON_CreateArray();
    if (patches != nullptr) {
        createPatches(patches, "", from, to, true);
    }
    return patches;
}

// The value is duplicated, so the patch does not depend on the tree it came from. A null value
// leaves the member out, as "remove" needs.
CJSON_PUBLIC(void) cJSONUtils_AddPatchToArray(cJSON * const array, const char * const operation, const char * const path, const cJSON * const value) {
    if (array == nullptr || operation == nullptr || path == nullptr) {
        return;
    }
    cJSON* patch = cJSON_CreateObject();
    if (patch == nullptr) {
        return;
    }
    cJSON_AddItemToObject(patch, "op", cJSON_CreateString(operation));
    cJSON_AddItemToObject(patch, "path", cJSON_CreateString(path));
    if (value != nullptr) {
        cJSON_AddItemToObject(patch, "value", cJSON_Duplicate(value, 1));
    }
    cJSON_AddItemToArray(array, patch);
}

CJSON_PUBLIC(int) cJSONUtils_ApplyPatches(cJSON * const object, const cJSON * const patches) {
    return applyPatches(object, patches, false);
}

CJSON_PUBLIC(int) cJSONUtils_ApplyPatchesCaseSensitive(cJSON * const object, const cJSON * const patches) {
    return applyPatches(object, patches, true);
}

// The caller must go on with the returned pointer, since target may have been freed, even when the
// result is null.
CJSON_PUBLIC(cJSON *) cJSONUtils_MergePatch(cJSON *target, const cJSON * const patch) {
    return mergePatch(target, patch, false);
}

CJSON_PUBLIC(cJSON *) cJSONUtils_MergePatchCaseSensitive(cJSON *target, const cJSON * const patch) {
    return mergePatch(target, patch, true);
}

CJSON_PUBLIC(cJSON *) cJSONUtils_GenerateMergePatch(cJSON * const from, cJSON * const to) {
    return generateMergePatch(from, to, false);
}

CJSON_PUBLIC(cJSON *) cJSONUtils_GenerateMergePatchCaseSensitive(cJSON * const from, cJSON * const to) {
    return generateMergePatch(from, to, true);
}

// The text comes from cJSON_malloc and is the caller's to release with cJSON_free. When target is
// object itself the result is an empty string, while null means not found or no memory.
CJSON_PUBLIC(char *) cJSONUtils_FindPointerFromObjectTo(const cJSON * const object, const cJSON * const target) {
    if (object == nullptr || target == nullptr) {
        return nullptr;
    }
    std::string path;
    if (!findPointer(object, target, &path)) {
        return nullptr;
    }
    auto* text = static_cast<char*>(cJSON_malloc(path.size() + 1));
    if (text != nullptr) {
        memcpy(text, path.c_str(), path.size() + 1);
    }
    return text;
}

CJSON_PUBLIC(void) cJSONUtils_SortObject(cJSON * const object) {
    sortObject(object, false);
}

CJSON_PUBLIC(void) cJSONUtils_SortObjectCaseSensitive(cJSON * const object) {
    sortObject(object, true);
}

} // extern "C"
