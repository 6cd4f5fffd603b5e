// The part of libutils' Vector<T> that the binder interfaces hand out (the service list).
#pragma once

#include <stddef.h>
#include <sys/types.h>

namespace android {

// Declares a growable array template in which reading and writing have separate names: operator[],
// itemAt and top give const references, while the edit methods give writable ones. Positions and
// errors share one signed return type, so a result must be checked for a negative value before it
// is used as an index.
template <class TYPE>
class Vector {
public:
    Vector();
    Vector(const Vector<TYPE>& rhs);
    // The virtual destructor puts a vtable pointer into the object and is part of its layout.
    virtual ~Vector();
    Vector<TYPE>& operator=(const Vector<TYPE>& rhs);

    void clear();
    size_t size() const;
    bool isEmpty() const;
    size_t capacity() const;
    const TYPE* array() const;
    TYPE* editArray();
    const TYPE& operator[](size_t index) const;
    const TYPE& itemAt(size_t index) const;
    const TYPE& top() const;
    TYPE& editItemAt(size_t index);
    TYPE& editTop();
    // The item comes first, then the index; numItems inserts that many copies.
    ssize_t insertAt(const TYPE& item, size_t index, size_t numItems = 1);
    void push();
    void push(const TYPE& item);
    ssize_t add();
    ssize_t add(const TYPE& item);
    ssize_t replaceAt(const TYPE& item, size_t index);
    ssize_t removeItemsAt(size_t index, size_t count = 1);
    ssize_t removeAt(size_t index);

    typedef TYPE* iterator;
    typedef const TYPE* const_iterator;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    void push_back(const TYPE& item);
    void push_front(const TYPE& item);
    iterator erase(iterator pos);
};

}  // namespace android
