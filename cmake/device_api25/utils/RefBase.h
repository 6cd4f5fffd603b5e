// RefBase, LightRefBase and wp<T> as the device has them.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <utils/StrongPointer.h>

namespace android {

// Base for objects shared through sp and wp. By default the object is destroyed when its last
// strong reference goes, while the block with the counts stays until the last weak one goes.
class RefBase {
public:
    // The id names the holder for reference tracking and does not affect the count. The methods
    // are const so that pointers to const objects can count too.
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    void forceIncStrong(const void* id) const;
    int32_t getStrongCount() const;

    // The counting block that weak pointers hold on to. It can outlive the object, which is how
    // they find out whether the object still exists.
    class weakref_type {
    public:
        RefBase* refBase() const;
        void incWeak(const void* id);
        void decWeak(const void* id);
        // On success the caller owns a strong reference and must give it back with decStrong.
        bool attemptIncStrong(const void* id);
        bool attemptIncWeak(const void* id);
        int32_t getWeakCount() const;
        void printRefs() const;
        void trackMe(bool enable, bool retain);
    };

    // Adds a weak reference that the caller must drop with decWeak, whereas getWeakRefs adds none.
    weakref_type* createWeak(const void* id) const;
    weakref_type* getWeakRefs() const;
    void printRefs() const;
    void trackMe(bool enable, bool retain);

    typedef RefBase basetype;

protected:
    RefBase();
    // Protected, so outside code cannot delete a counted object directly; virtual, so releasing it
    // through the base runs the derived destructor.
    virtual ~RefBase();

    // With the weak lifetime the object itself stays until its last weak reference goes, not just
    // its counting block.
    enum {
        OBJECT_LIFETIME_STRONG = 0x0000,
        OBJECT_LIFETIME_WEAK = 0x0001,
        OBJECT_LIFETIME_MASK = 0x0001,
    };
    void extendObjectLifetime(int32_t mode);

    enum { FIRST_INC_STRONG = 0x0001 };
    virtual void onFirstRef();
    virtual void onLastStrongRef(const void* id);
    // Decides whether a weak pointer may revive an object that has no strong reference at the
    // moment.
    virtual bool onIncStrongAttempted(uint32_t flags, const void* id);
    virtual void onLastWeakRef(const void* id);

private:
    RefBase(const RefBase& o);
    RefBase& operator=(const RefBase& o);
    class weakref_impl;
    weakref_impl* const mRefs;
};

// A strong count only, with no weak pointers. T is the derived class, so the last release can
// delete the object as its real type without a virtual destructor.
template <class T>
class LightRefBase {
public:
    LightRefBase() : mCount(0) {}
    void incStrong(const void* id) const;
    void decStrong(const void* id) const;
    int32_t getStrongCount() const;
    typedef LightRefBase<T> basetype;

protected:
    ~LightRefBase() {}

private:
    // Starts at 0: the first sp brings it to 1, and the object is deleted when it falls back to 0.
    mutable int32_t mCount;
};

// Passes itself as T, so deletion goes through this class and needs the virtual destructor to
// reach further derived types.
class VirtualLightRefBase : public LightRefBase<VirtualLightRefBase> {
public:
    virtual ~VirtualLightRefBase();
};

// Keeps the object's address together with its counting block. It does not keep the object alive,
// so promote() has to come before any use.
template <typename T>
class wp {
public:
    typedef typename RefBase::weakref_type weakref_type;

    wp() : m_ptr(nullptr), m_refs(nullptr) {}
    wp(T* other);
    wp(const wp<T>& other);
    wp(const sp<T>& other);
    template <typename U> wp(U* other);
    template <typename U> wp(const sp<U>& other);
    template <typename U> wp(const wp<U>& other);
    ~wp();

    wp& operator=(T* other);
    wp& operator=(const wp<T>& other);
    wp& operator=(const sp<T>& other);
    template <typename U> wp& operator=(U* other);
    template <typename U> wp& operator=(const wp<U>& other);
    template <typename U> wp& operator=(const sp<U>& other);

    void set_object_and_refs(T* other, weakref_type* refs);
    // Gives an empty sp if the object can no longer be had, so check the result.
    sp<T> promote() const;
    void clear();
    weakref_type* get_refs() const { return m_refs; }
    // Adds no reference, and the object may already be gone: fit for comparing addresses, not for
    // access.
    T* unsafe_get() const { return m_ptr; }

// Makes four overloads for each operator, against raw pointers and sp of the same or another type.
// They compare addresses only and do not look at whether the object is alive.
#define KIRO_WP_COMPARE(op)                                                          \
    bool operator op(const T* o) const { return m_ptr op o; }                        \
    bool operator op(const sp<T>& o) const { return m_ptr op o.get(); }              \
    template <typename U> bool operator op(const U* o) const { return m_ptr op o; }  \
    template <typename U> bool operator op(const sp<U>& o) const { return m_ptr op o.get(); }
    KIRO_WP_COMPARE(==)
    KIRO_WP_COMPARE(!=)
    KIRO_WP_COMPARE(>)
    KIRO_WP_COMPARE(<)
    KIRO_WP_COMPARE(<=)
    KIRO_WP_COMPARE(>=)
#undef KIRO_WP_COMPARE
    bool operator==(const wp<T>& o) const { return m_ptr == o.m_ptr && m_refs == o.m_refs; }
    // Across types only the addresses are compared. The same-type version also compares the
    // counting blocks, which tells a dead object from a new one at the same address.
    template <typename U> bool operator==(const wp<U>& o) const { return m_ptr == o.m_ptr; }
    bool operator!=(const wp<T>& o) const { return !operator==(o); }
    template <typename U> bool operator!=(const wp<U>& o) const { return !operator==(o); }
    bool operator<(const wp<T>& o) const;
    bool operator>(const wp<T>& o) const;
    bool operator<=(const wp<T>& o) const;
    bool operator>=(const wp<T>& o) const;

private:
    // Lets wp and sp of other types reach the two pointers when they convert.
    template <typename Y> friend class sp;
    template <typename Y> friend class wp;
    T* m_ptr;
    weakref_type* m_refs;
};

}  // namespace android
