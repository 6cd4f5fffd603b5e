// A directive delivered by the directive and event proxy service.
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

class SimProxyDirective : public android::Parcelable {
public:
    SimProxyDirective() = default;
    SimProxyDirective(const std::string& directiveNamespace, const std::string& name,
                      const std::string& instance, const std::string& keys,
                      const std::string& payload, const std::string& payloadVersion,
                      const std::string& eventCorrelationToken);
    ~SimProxyDirective() override = default;

    SimProxyDirective(const SimProxyDirective&) = default;
    SimProxyDirective& operator=(const SimProxyDirective&) = default;

    // Seven String16 in getter order (instance and keys come before the payload).
    android::status_t writeToParcel(android::Parcel* parcel) const override;
    // BAD_VALUE without a parcel; otherwise the first failing read, keeping the fields read before
    // it.
    android::status_t readFromParcel(const android::Parcel* parcel) override;

    std::string getNamespace() const { return mNamespace; }
    std::string getName() const { return mName; }
    std::string getInstance() const { return mInstance; }
    std::string getKeys() const { return mKeys; }
    std::string getPayload() const { return mPayload; }
    std::string getPayloadVersion() const { return mPayloadVersion; }
    std::string getEventCorrelationToken() const { return mEventCorrelationToken; }

private:
    std::string mNamespace;
    std::string mName;
    std::string mInstance;
    std::string mKeys;
    std::string mPayload;
    std::string mPayloadVersion;
    std::string mEventCorrelationToken;
};

} // namespace interfaces
} // namespace quillet
} // namespace talvane
} // namespace com

#pragma GCC visibility pop
