#pragma once

#include <binder/Binder.h>

namespace android {

// The base of every binder interface (IFoo). An interface object is either the local
// implementation (BnFoo, which is also a BBinder) or a proxy (BpFoo over a BpBinder).
class IInterface : public virtual RefBase {
public:
    IInterface();

    // The binder behind an interface object; null for null.
    static sp<IBinder> asBinder(const IInterface* iface);
    static sp<IBinder> asBinder(const sp<IInterface>& iface);

protected:
    ~IInterface() override;
    virtual IBinder* onAsBinder() = 0;
};

// The interface object for `obj`: the local implementation when `obj` is local, otherwise a
// new proxy. Null for null.
template <typename INTERFACE>
inline sp<INTERFACE> interface_cast(const sp<IBinder>& obj) {
    return INTERFACE::asInterface(obj);
}

// The local side of INTERFACE: subclasses implement onTransact and the interface's methods.
template <typename INTERFACE>
class BnInterface : public INTERFACE, public BBinder {
public:
    sp<IInterface> queryLocalInterface(const String16& descriptor) override;
    const String16& getInterfaceDescriptor() const override;

protected:
    typedef INTERFACE BaseInterface;
    IBinder* onAsBinder() override;
};

// The proxy side of INTERFACE: its methods marshal into remote()->transact.
template <typename INTERFACE>
class BpInterface : public INTERFACE, public BpRefBase {
public:
    explicit BpInterface(const sp<IBinder>& remote);

protected:
    typedef INTERFACE BaseInterface;
    IBinder* onAsBinder() override;
};

// Declares, inside class I##INTERFACE, the descriptor, asInterface, getInterfaceDescriptor
// and the constructor and destructor that IMPLEMENT_META_INTERFACE defines.
#define DECLARE_META_INTERFACE(INTERFACE)                                          \
public:                                                                            \
    static const ::android::String16 descriptor;                                   \
    static ::android::sp<I##INTERFACE> asInterface(                                \
            const ::android::sp<::android::IBinder>& obj);                         \
    virtual const ::android::String16& getInterfaceDescriptor() const;             \
    I##INTERFACE();                                                                \
    virtual ~I##INTERFACE();

// Defines what DECLARE_META_INTERFACE declared. asInterface returns the local object for a
// local binder and wraps anything else in a new Bp##INTERFACE. NAME is a string literal. The
// descriptor shares its text with a copy that is never freed: pool threads may still read it
// while the process exits and runs the destructors of its statics.
#define IMPLEMENT_META_INTERFACE(INTERFACE, NAME)                                  \
    static const ::android::String16* const I##INTERFACE##_descriptorText =        \
            new ::android::String16(NAME);                                         \
    const ::android::String16 I##INTERFACE::descriptor(*I##INTERFACE##_descriptorText); \
    const ::android::String16& I##INTERFACE::getInterfaceDescriptor() const {      \
        return I##INTERFACE::descriptor;                                           \
    }                                                                              \
    ::android::sp<I##INTERFACE> I##INTERFACE::asInterface(                         \
            const ::android::sp<::android::IBinder>& obj) {                        \
        ::android::sp<I##INTERFACE> intr;                                          \
        if (obj != nullptr) {                                                      \
            intr = static_cast<I##INTERFACE*>(                                     \
                    obj->queryLocalInterface(I##INTERFACE::descriptor).get());     \
            if (intr == nullptr) {                                                 \
                intr = new Bp##INTERFACE(obj);                                     \
            }                                                                      \
        }                                                                          \
        return intr;                                                               \
    }                                                                              \
    I##INTERFACE::I##INTERFACE() {}                                                \
    I##INTERFACE::~I##INTERFACE() {}

// For hand-written stubs: rejects a call whose token is not this interface's.
#define CHECK_INTERFACE(interface, data, reply)                                    \
    do {                                                                           \
        if (!(data).checkInterface(this)) {                                        \
            return ::android::PERMISSION_DENIED;                                   \
        }                                                                          \
    } while (false)

template <typename INTERFACE>
inline sp<IInterface> BnInterface<INTERFACE>::queryLocalInterface(const String16& descriptor) {
    if (descriptor == INTERFACE::descriptor) return sp<IInterface>(this);
    return nullptr;
}

template <typename INTERFACE>
inline const String16& BnInterface<INTERFACE>::getInterfaceDescriptor() const {
    return INTERFACE::getInterfaceDescriptor();
}

template <typename INTERFACE>
IBinder* BnInterface<INTERFACE>::onAsBinder() {
    return this;
}

template <typename INTERFACE>
inline BpInterface<INTERFACE>::BpInterface(const sp<IBinder>& remote) : BpRefBase(remote) {}

template <typename INTERFACE>
inline IBinder* BpInterface<INTERFACE>::onAsBinder() {
    return remote();
}

}  // namespace android
