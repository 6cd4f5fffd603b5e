/*
 * Turns events arriving over binder into calls of plain client functions, with one adapter class
 * per kind of event. An adapter is constructed around a std::function, and its event method
 * converts the argument where needed and passes it to deliver. The client's function runs inside
 * the event method, before the status goes back, so a slow client delays that return.
 */
#include <com/talvane/quillet/internal/BasicUtilsConnStateChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsDeviceNameChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsInt1CbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsLocaleChangeCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsOOBEEventCbImpl.h>
#include <com/talvane/quillet/internal/BasicUtilsRegStateChangeCbImpl.h>
#include <com/talvane/quillet/interfaces/internal/BinderFrame.h>

#include "ClientDelivery.h"

namespace com {
namespace talvane {
namespace quillet {
namespace internal {

using android::binder::Status;
using interfaces::internal::toUtf8;

// An empty function is accepted here, because deliver tests for it at each event.
BasicUtilsRegStateChangeCbImpl::BasicUtilsRegStateChangeCbImpl(
        const std::function<void(bool)>& callback)
    : mCallback(callback) {}

Status BasicUtilsRegStateChangeCbImpl::onRegStateChange(bool value) {
    return deliver("BasicUtilsRegStateChangeCbImpl", "receivedDeviceRegistrationStateChange",
                   mCallback, value);
}

BasicUtilsConnStateChangeCbImpl::BasicUtilsConnStateChangeCbImpl(
        const std::function<void(bool)>& callback)
    : mCallback(callback) {}

Status BasicUtilsConnStateChangeCbImpl::onConnStateChange(bool value) {
    return deliver("BasicUtilsConnStateChangeCbImpl", "receivedDeviceConnectivityStateChange",
                   mCallback, value);
}

BasicUtilsLocaleChangeCbImpl::BasicUtilsLocaleChangeCbImpl(
        const std::function<void(std::string)>& callback)
    : mCallback(callback) {}

// The UTF-8 conversion happens before deliver is entered, so it is done even when the client gave
// no function.
Status BasicUtilsLocaleChangeCbImpl::onLocaleChange(const android::String16& value) {
    return deliver("BasicUtilsLocaleChangeCbImpl", "receivedDeviceLocaleChange", mCallback,
                   toUtf8(value));
}

BasicUtilsDeviceNameChangeCbImpl::BasicUtilsDeviceNameChangeCbImpl(
        const std::function<void(std::string)>& callback)
    : mCallback(callback) {}

Status BasicUtilsDeviceNameChangeCbImpl::onDeviceNameChange(const android::String16& value) {
    return deliver("BasicUtilsDeviceNameChangeCbImpl", "receivedDeviceNameChange", mCallback,
                   toUtf8(value));
}

BasicUtilsOOBEEventCbImpl::BasicUtilsOOBEEventCbImpl(const std::function<void(bool)>& callback)
    : mCallback(callback) {}

// The null debug text leaves out the debug line for each event; the warning about an empty
// function still appears under this tag.
Status BasicUtilsOOBEEventCbImpl::onOOBEEvent(bool value) {
    return deliver("BasicUtilsOOBEEventCbImpl", nullptr, mCallback, value);
}

BasicUtilsInt1CbImpl::BasicUtilsInt1CbImpl(const std::function<void(int)>& callback)
    : mCallback(callback) {}

// The number is passed on unchanged. Any reading of it, such as nonzero meaning true, is up to the
// function given to the constructor.
Status BasicUtilsInt1CbImpl::onCallback(int32_t value) {
    return deliver("BasicUtilsInt1CbImpl", nullptr, mCallback, static_cast<int>(value));
}

} // namespace internal
} // namespace quillet
} // namespace talvane
} // namespace com
