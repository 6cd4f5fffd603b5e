#pragma once

#include <stdint.h>

#include <map>
#include <mutex>

#include <binder/Binder.h>

namespace android {
namespace internal {

// Attached objects of a binder, run through their cleanup functions when it goes away.
class ObjectManager {
public:
    ~ObjectManager() { kill(); }
    void attach(const void* objectID, void* object, void* cleanupCookie,
                IBinder::object_cleanup_func func);
    void* find(const void* objectID) const;
    void detach(const void* objectID);
    void kill();

private:
    struct Entry {
        void* object;
        void* cleanupCookie;
        IBinder::object_cleanup_func func;
    };
    std::map<const void*, Entry> mObjects;
};

// What a local object needs once other processes may see it, made on first use.
struct LocalExtras {
    std::mutex lock;
    ObjectManager objects;
    // The number other processes know the object by, valid for the binder state generation
    // it was given in (a forked child starts a new generation and numbers afresh).
    uint64_t id = 0;
    uint64_t idGeneration = 0;
    // One-way calls to one object run one at a time, in the order they arrive.
    std::mutex onewayLock;

    static LocalExtras* of(const BBinder* binder) { return binder->extras(); }
};

}  // namespace internal
}  // namespace android
