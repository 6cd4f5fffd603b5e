// An event sent to the directive and event proxy service.
#pragma once

#include <string>

#include <binder/Parcel.h>
#include <binder/Parcelable.h>

// The library builds with hidden visibility; what this header declares is its interface.
#pragma GCC visibility push(default)

namespace com {
namespace talvane {
namespace quillet {
namespace interfaces {

class SimProxyEvent : public android::Parcelable {
public:
    SimProxyEvent() = default;
    SimProxyEvent(const std::string& eventNamespace, const std::string& name,
                  const std::string& payloadVersion, const std::string& instance,
                  const std::string& eventCorrelationToken, const std::string& endpointId,
                  const std::string& payload, const std::string& uri,
                  bool deviceContextIncluded);
    // Leaves payload version, instance, correlation token and endpoint id empty.
    SimProxyEvent(const std::string& eventNamespace, const std::string& name,
                  const std::string& payload, const std::string& uri,
                  bool deviceContextIncluded);
    ~SimProxyEvent() override = default;

    SimProxyEvent(const SimProxyEvent&) = default;
    SimProxyEvent& operator=(const SimProxyEvent&) = default;

    // Eight String16 in getter order, then int32 1 or 0 for the device context flag.
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; otherwise the first failing read, keeping the fields read before
    // it. The flag is true only for the value 1.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::string getNamespace() const { return mNamespace; }
    std::string getName() const { return mName; }
    std::string getPayloadVersion() const { return mPayloadVersion; }
    std::string getInstance() const { return mInstance; }
    std::string getEventCorrelationToken() const { return mEventCorrelationToken; }
    std::string getEndpointId() const { return mEndpointId; }
    std::string getPayload() const { return mPayload; }
    std::string getURI() const { return mUri; }
    bool isDeviceContextIncluded() const { return mDeviceContextIncluded; }

private:
    std::string mNamespace;
    std::string mName;
    std::string mPayloadVersion;
    std::string mInstance;
    std::string mEventCorrelationToken;
    std::string mEndpointId;
    std::string mPayload;
    std::string mUri;
    bool mDeviceContextIncluded = false;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
