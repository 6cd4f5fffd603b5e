#pragma once

#include <talvane/talvanekiro/Accessory.h>
#include <talvane/talvanekiro/FirmwareInformation.h>

#include <binder/IBinder.h>
#include <binder/IInterface.h>
#include <binder/Status.h>

#include <cstdint>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace talvane {
namespace talvanekiro {

// Firmware-update events of one client. Every call is one-way.
class IKiroDfuCallback : public android::IInterface {
public:
    DECLARE_META_INTERFACE(KiroDfuCallback)

    enum Call : uint32_t {
        ONFIRMWAREINFORMATIONRECEIVED = android::IBinder::FIRST_CALL_TRANSACTION + 0,
        ONCOMPONENTUPDATESENT = android::IBinder::FIRST_CALL_TRANSACTION + 1,
        ONCOMPONENTUPDATECONFIRMED = android::IBinder::FIRST_CALL_TRANSACTION + 2,
        ONFIRMWARECOMMITCONFIRMED = android::IBinder::FIRST_CALL_TRANSACTION + 3,
    };

    virtual android::binder::Status onFirmwareInformationReceived(const Accessory& accessory,
                                                                  const FirmwareInformation& info) = 0;
    // tag is the one UpdateComponent returned for the segment.
    virtual android::binder::Status onComponentUpdateSent(const Accessory& accessory, int32_t status,
                                                          int32_t tag) = 0;
    virtual android::binder::Status onComponentUpdateConfirmed(const Accessory& accessory, bool confirmed) = 0;
    virtual android::binder::Status onFirmwareCommitConfirmed(const Accessory& accessory, bool confirmed) = 0;
};

}  // namespace talvanekiro
}  // namespace talvane

#pragma GCC visibility pop
