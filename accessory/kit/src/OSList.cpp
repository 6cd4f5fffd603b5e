// The nodes form a ring through a sentinel; adding fills the sentinel and links a fresh empty
// node after it, which becomes the new sentinel. That keeps insertion order with a single
// allocation per element and no tail pointer.
#include <ak/ak_os.h>

#include <cstdlib>

namespace {

struct Node {
    void* data;
    Node* next;
};

// A null rule accepts every element, so a lookup without a rule yields the first one; a rule
// without a match function accepts none.
bool matches(const OSList_rule_t* rule, void* data) {
    if (rule == nullptr) return true;
    if (rule->match == nullptr) return false;
    return rule->match(rule->context, data) != 0;
}

} // namespace

struct OSList_handle {
    Node* sentinel;
};

extern "C" OSList_t OSList_Init(void) {
    auto* list = static_cast<OSList_handle*>(std::malloc(sizeof(OSList_handle)));
    if (list == nullptr) return nullptr;
    auto* sentinel = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (sentinel == nullptr) {
        std::free(list);
        return nullptr;
    }
    sentinel->data = nullptr;
    // An empty list is a sentinel that points to itself, which is the condition every walk over
    // the ring stops on.
    sentinel->next = sentinel;
    list->sentinel = sentinel;
    return list;
}

extern "C" void OSList_RemoveAll(OSList_t list) {
    if (list == nullptr) return;
    while (void* data = OSList_Remove(list)) OSHeap_Free(data);
}

extern "C" void OSList_Deinit(OSList_t list) {
    if (list == nullptr) return;
    OSList_RemoveAll(list);
    // RemoveAll stops at an element without data; the list is going away, so the elements
    // behind it are released too instead of being leaked.
    Node* sentinel = list->sentinel;
    Node* node = sentinel->next;
    while (node != sentinel) {
        Node* next = node->next;
        OSHeap_Free(node->data);
        std::free(node);
        node = next;
    }
    std::free(sentinel);
    std::free(list);
}

extern "C" int OSList_Add(OSList_t list, void* data) {
    if (list == nullptr) return 0;
    // The only allocation comes before any change to the ring, so a failed add leaves the list as
    // it was and the data with the caller.
    auto* fresh = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (fresh == nullptr) return 0;
    Node* sentinel = list->sentinel;
    sentinel->data = data;
    fresh->data = nullptr;
    // Adding A to an empty ring S puts A into S and makes F the sentinel: F, S(A), F. Adding B
    // fills F and links G behind it: G, S(A), F(B), G. The sentinel's next is therefore still the
    // oldest element.
    fresh->next = sentinel->next;
    sentinel->next = fresh;
    list->sentinel = fresh;
    return 1;
}

extern "C" void* OSList_Get(OSList_t list) {
    if (list == nullptr) return nullptr;
    Node* first = list->sentinel->next;
    return first == list->sentinel ? nullptr : first->data;
}

// Returns the data without unlinking it. Null can mean no match, but also a matching element that
// was stored with null data.
extern "C" void* OSList_GetWithRule(OSList_t list, const OSList_rule_t* rule) {
    if (list == nullptr) return nullptr;
    for (Node* node = list->sentinel->next; node != list->sentinel; node = node->next)
        if (matches(rule, node->data)) return node->data;
    return nullptr;
}

extern "C" void* OSList_GetWithIndex(OSList_t list, uint32_t index) {
    if (list == nullptr) return nullptr;
    uint8_t remaining = static_cast<uint8_t>(index);
    for (Node* node = list->sentinel->next; node != list->sentinel; node = node->next) {
        if (remaining == 0) return node->data;
        --remaining;
    }
    return nullptr;
}

extern "C" void* OSList_Remove(OSList_t list) {
    if (list == nullptr) return nullptr;
    Node* sentinel = list->sentinel;
    Node* first = sentinel->next;
    if (first == sentinel) return nullptr;
    // Unlinks the oldest element. The node is freed here, but the data is not: it passes to the
    // caller.
    sentinel->next = first->next;
    void* data = first->data;
    std::free(first);
    return data;
}

extern "C" void* OSList_RemoveWithRule(OSList_t list, const OSList_rule_t* rule) {
    if (list == nullptr) return nullptr;
    // Starting with the sentinel as predecessor lets the first element be unlinked like any other.
    // The sentinel itself is not removed, so list->sentinel stays valid.
    Node* prev = list->sentinel;
    for (Node* node = prev->next; node != list->sentinel; prev = node, node = node->next) {
        if (!matches(rule, node->data)) continue;
        prev->next = node->next;
        void* data = node->data;
        std::free(node);
        return data;
    }
    return nullptr;
}

extern "C" uint8_t OSList_Iterate(OSList_t list, OSList_iterator_t fn, void* context) {
    if (list == nullptr) return 0;
    uint8_t count = 0;
    for (Node* node = list->sentinel->next; node != list->sentinel; node = node->next) {
        // The callback gets the address of the data slot, so it can replace the stored pointer. It
        // must not remove the current node, whose next pointer is read after it returns. Without a
        // callback the loop just counts.
        if (fn != nullptr) fn(&node->data, count, context);
        ++count;
    }
    return count;
}
