// Proxy and stub of the device-utilities service interface.
#include <com/talvane/quillet/interfaces/BnBasicUtils.h>
#include <com/talvane/quillet/interfaces/BpBasicUtils.h>
#include <com/talvane/quillet/interfaces/IBasicUtils.h>

#include <binder/Parcel.h>
#include <binder/Status.h>

#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

using namespace internal;

const android::String16 IBasicUtils::descriptor("com.talvane.quillet.interfaces.IBasicUtils");

android::sp<IBasicUtils> IBasicUtils::asInterface(const android::sp<android::IBinder>& binder) {
    return asInterfaceOf<IBasicUtils, BpBasicUtils>(binder);
}

const android::String16& IBasicUtils::getInterfaceDescriptor() const {
    return descriptor;
}

BpBasicUtils::BpBasicUtils(const android::sp<android::IBinder>& remote)
    : android::BpInterface<IBasicUtils>(remote) {}

android::binder::Status BpBasicUtils::getCustomerDirectedID(android::String16* id) {
    if (id == nullptr) return nullOutput("getCustomerDirectedID");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getCustomerDirectedID,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(id);
            });
}

android::binder::Status BpBasicUtils::getKeelAuthToken(bool flag,
        KeelAuthTokenResponse* response) {
    if (response == nullptr) return nullOutput("getKeelAuthToken");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getKeelAuthToken,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeBool(flag);
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return readRecord(reply, response);
            });
}

android::binder::Status BpBasicUtils::getRegistrationState(bool* registered) {
    if (registered == nullptr) return nullOutput("getRegistrationState");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getRegistrationState,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(registered);
            });
}

android::binder::Status BpBasicUtils::registerForRegStateChange(
        const android::sp<IBasicUtilsRegStateChangeCb>& callback) {
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForRegStateChange,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeStrongBinder(binderOf(callback));
            },
            [](const android::Parcel&) -> android::status_t { return android::OK; });
}

android::binder::Status BpBasicUtils::getConnectivityState(bool* connected) {
    if (connected == nullptr) return nullOutput("getConnectivityState");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getConnectivityState,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(connected);
            });
}

android::binder::Status BpBasicUtils::registerForConnStateChange(
        const android::sp<IBasicUtilsConnStateChangeCb>& callback) {
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForConnStateChange,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeStrongBinder(binderOf(callback));
            },
            [](const android::Parcel&) -> android::status_t { return android::OK; });
}

android::binder::Status BpBasicUtils::getLocale(android::String16* locale) {
    if (locale == nullptr) return nullOutput("getLocale");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getLocale,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(locale);
            });
}

android::binder::Status BpBasicUtils::registerForLocaleChange(
        const android::sp<IBasicUtilsLocaleChangeCb>& callback) {
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForLocaleChange,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeStrongBinder(binderOf(callback));
            },
            [](const android::Parcel&) -> android::status_t { return android::OK; });
}

android::binder::Status BpBasicUtils::getPFM(android::String16* value) {
    if (value == nullptr) return nullOutput("getPFM");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getPFM,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(value);
            });
}

android::binder::Status BpBasicUtils::getMaxDownloadSpeed(int32_t* speed) {
    if (speed == nullptr) return nullOutput("getMaxDownloadSpeed");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getMaxDownloadSpeed,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readInt32(speed);
            });
}

android::binder::Status BpBasicUtils::isOOBEInProgress(bool* inProgress) {
    if (inProgress == nullptr) return nullOutput("isOOBEInProgress");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_isOOBEInProgress,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readBool(inProgress);
            });
}

android::binder::Status BpBasicUtils::registerForOOBEEvents(
        const android::sp<IBasicUtilsOOBEEventCb>& callback) {
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForOOBEEvents,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeStrongBinder(binderOf(callback));
            },
            [](const android::Parcel&) -> android::status_t { return android::OK; });
}

android::binder::Status BpBasicUtils::registerCallbackInt1(const android::String16& key,
        const android::sp<IBasicUtilsInt1Cb>& callback) {
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerCallbackInt1,
            [&](android::Parcel& data) -> android::status_t {
                android::status_t err = data.writeString16(key);
                if (err == android::OK) err = data.writeStrongBinder(binderOf(callback));
                return err;
            },
            [](const android::Parcel&) -> android::status_t { return android::OK; });
}

android::binder::Status BpBasicUtils::getSavedStateInt1(const android::String16& key,
        int32_t* value) {
    if (value == nullptr) return nullOutput("getSavedStateInt1");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getSavedStateInt1,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeString16(key);
            },
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readInt32(value);
            });
}

android::binder::Status BpBasicUtils::getDeviceType(android::String16* type) {
    if (type == nullptr) return nullOutput("getDeviceType");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getDeviceType,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(type);
            });
}

android::binder::Status BpBasicUtils::getDeviceName(android::String16* name) {
    if (name == nullptr) return nullOutput("getDeviceName");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getDeviceName,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(name);
            });
}

android::binder::Status BpBasicUtils::getCountryOfResidence(
        android::String16* country) {
    if (country == nullptr) return nullOutput("getCountryOfResidence");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getCountryOfResidence,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(country);
            });
}

android::binder::Status BpBasicUtils::registerForDeviceNameChange(
        const android::sp<IBasicUtilsDeviceNameChangeCb>& callback) {
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_registerForDeviceNameChange,
            [&](android::Parcel& data) -> android::status_t {
                return data.writeStrongBinder(binderOf(callback));
            },
            [](const android::Parcel&) -> android::status_t { return android::OK; });
}

android::binder::Status BpBasicUtils::getDeviceSerialNumber(android::String16* serial) {
    if (serial == nullptr) return nullOutput("getDeviceSerialNumber");
    return transactRemote(
            remote(), IBasicUtils::descriptor, IBasicUtils::TRANSACTION_getDeviceSerialNumber,
            noResults,
            [&](const android::Parcel& reply) -> android::status_t {
                return reply.readString16(serial);
            });
}

android::status_t BnBasicUtils::onTransact(uint32_t code, const android::Parcel& data,
                                          android::Parcel* reply, uint32_t flags) {
    android::Parcel discarded;
    if (reply == nullptr) reply = &discarded;
    android::status_t err = android::OK;
    switch (code) {
    case IBasicUtils::TRANSACTION_getCustomerDirectedID: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 id;
        android::binder::Status returned = getCustomerDirectedID(&id);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(id);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_getKeelAuthToken: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        bool flag = false;
        KeelAuthTokenResponse response;
        if ((err = data.readBool(&flag)) != android::OK) break;
        android::binder::Status returned = getKeelAuthToken(flag, &response);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return writeRecord(&out, response);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_getRegistrationState: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        bool registered = false;
        android::binder::Status returned = getRegistrationState(&registered);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeBool(registered);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_registerForRegStateChange: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<IBasicUtilsRegStateChangeCb> callback;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        android::binder::Status returned = registerForRegStateChange(callback);
        err = writeReply(reply, returned, noResults);
        break;
    }
    case IBasicUtils::TRANSACTION_getConnectivityState: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        bool connected = false;
        android::binder::Status returned = getConnectivityState(&connected);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeBool(connected);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_registerForConnStateChange: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<IBasicUtilsConnStateChangeCb> callback;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        android::binder::Status returned = registerForConnStateChange(callback);
        err = writeReply(reply, returned, noResults);
        break;
    }
    case IBasicUtils::TRANSACTION_getLocale: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 locale;
        android::binder::Status returned = getLocale(&locale);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(locale);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_registerForLocaleChange: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<IBasicUtilsLocaleChangeCb> callback;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        android::binder::Status returned = registerForLocaleChange(callback);
        err = writeReply(reply, returned, noResults);
        break;
    }
    case IBasicUtils::TRANSACTION_getPFM: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 value;
        android::binder::Status returned = getPFM(&value);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(value);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_getMaxDownloadSpeed: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        int32_t speed = 0;
        android::binder::Status returned = getMaxDownloadSpeed(&speed);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeInt32(speed);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_isOOBEInProgress: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        bool inProgress = false;
        android::binder::Status returned = isOOBEInProgress(&inProgress);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeBool(inProgress);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_registerForOOBEEvents: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<IBasicUtilsOOBEEventCb> callback;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        android::binder::Status returned = registerForOOBEEvents(callback);
        err = writeReply(reply, returned, noResults);
        break;
    }
    case IBasicUtils::TRANSACTION_registerCallbackInt1: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 key;
        android::sp<IBasicUtilsInt1Cb> callback;
        if ((err = data.readString16(&key)) != android::OK) break;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        android::binder::Status returned = registerCallbackInt1(key, callback);
        err = writeReply(reply, returned, noResults);
        break;
    }
    case IBasicUtils::TRANSACTION_getSavedStateInt1: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 key;
        int32_t value = 0;
        if ((err = data.readString16(&key)) != android::OK) break;
        android::binder::Status returned = getSavedStateInt1(key, &value);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeInt32(value);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_getDeviceType: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 type;
        android::binder::Status returned = getDeviceType(&type);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(type);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_getDeviceName: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 name;
        android::binder::Status returned = getDeviceName(&name);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(name);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_getCountryOfResidence: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 country;
        android::binder::Status returned = getCountryOfResidence(&country);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(country);
        });
        break;
    }
    case IBasicUtils::TRANSACTION_registerForDeviceNameChange: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::sp<IBasicUtilsDeviceNameChangeCb> callback;
        if ((err = readCallback(data, &callback)) != android::OK) break;
        android::binder::Status returned = registerForDeviceNameChange(callback);
        err = writeReply(reply, returned, noResults);
        break;
    }
    case IBasicUtils::TRANSACTION_getDeviceSerialNumber: {
        if (!data.checkInterface(this)) return android::BAD_TYPE;
        android::String16 serial;
        android::binder::Status returned = getDeviceSerialNumber(&serial);
        err = writeReply(reply, returned, [&](android::Parcel& out) -> android::status_t {
            return out.writeString16(serial);
        });
        break;
    }
    default:
        err = android::BBinder::onTransact(code, data, reply, flags);
        break;
    }
    return finishTransaction(err, reply);
}

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com
