// sp<T> as the device has it: no operator bool (compare get() or the sp with nullptr), no
// std::hash, no make(); comparisons are members only.
#pragma once

#include <stddef.h>

namespace android {

// Declares a reference-holding smart pointer whose only state is m_ptr. The accessors and most
// comparisons are defined in place and just read that pointer, so they never touch a reference
// count. wp is named ahead because the comparisons and a friend declaration mention it.
template <typename T> class wp;

template <typename T>
class sp {
public:
    sp() : m_ptr(nullptr) {}
    sp(T* other);
    // A template is never the copy constructor, so the sp<U> version below cannot stand in for
    // this one; the same holds for moves and assignments.
    sp(const sp<T>& other);
    sp(sp<T>&& other);
    template <typename U> sp(U* other);
    template <typename U> sp(const sp<U>& other);
    template <typename U> sp(sp<U>&& other);
    ~sp();

    sp& operator=(T* other);
    sp& operator=(const sp<T>& other);
    sp& operator=(sp<T>&& other);
    template <typename U> sp& operator=(const sp<U>& other);
    template <typename U> sp& operator=(sp<U>&& other);
    template <typename U> sp& operator=(U* other);

    void force_set(T* other);
    void clear();

    // Nothing checks for null: dereferencing an empty sp is undefined behaviour.
    T& operator*() const { return *m_ptr; }
    T* operator->() const { return m_ptr; }
    T* get() const { return m_ptr; }

// Each use adds six overloads that compare addresses, never the objects; with == the first returns
// m_ptr == o.m_ptr.
#define KIRO_SP_COMPARE(op)                                                          \
    bool operator op(const sp<T>& o) const { return m_ptr op o.m_ptr; }              \
    bool operator op(const T* o) const { return m_ptr op o; }                        \
    template <typename U> bool operator op(const sp<U>& o) const { return m_ptr op o.m_ptr; } \
    template <typename U> bool operator op(const U* o) const { return m_ptr op o; }  \
    bool operator op(const wp<T>& o) const;                                          \
    template <typename U> bool operator op(const wp<U>& o) const;
    KIRO_SP_COMPARE(==)
    KIRO_SP_COMPARE(!=)
    KIRO_SP_COMPARE(>)
    KIRO_SP_COMPARE(<)
    KIRO_SP_COMPARE(<=)
    KIRO_SP_COMPARE(>=)
#undef KIRO_SP_COMPARE

private:
    // sp<U> is a different class from sp<T>, so reading o.m_ptr across types needs this
    // friendship.
    template <typename Y> friend class sp;
    template <typename Y> friend class wp;
    T* m_ptr;
};

}  // namespace android
