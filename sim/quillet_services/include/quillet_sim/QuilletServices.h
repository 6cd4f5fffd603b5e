// Simulated proxy services of the managed runtime: the four catalog accessors and the
// Bluetooth, network, device-utilities and directive services they hand out, scriptable through
// a control service.
#pragma once

namespace kiro {
namespace sim {

// How an accessor answers the request for its service.
enum class AccessorMode {
    Serve,       // hands out the service
    Fail,        // answers with an illegal-state exception, message "accessorUnavailable"
    NullService, // answers ok with no service
};

struct QuilletServicesOptions {
    bool btProxy = true;
    bool netProxy = true;
    bool basicUtils = true;
    bool simProxy = true;
    AccessorMode accessorMode = AccessorMode::Serve;
};

// Name of the control service, registered after the accessors: a client that finds it finds
// every accessor asked for.
constexpr const char* kQuilletSimControlName = "QuilletSimControl";

// Builds the services and registers the chosen accessors under "QuilletAndroidBTProxyService",
// "QuilletAndroidNetProxyService", "QuilletBasicUtilsService" and "QuilletSimProxyService",
// then the control service, and starts the binder pool. False when a registration fails. Once
// per process.
bool startQuilletServices(const QuilletServicesOptions& options = QuilletServicesOptions());

// startQuilletServices, then serves on the calling thread until the process is killed; for a
// forked child or a main(). Returns 1 when the services could not start.
int runQuilletServices(const QuilletServicesOptions& options = QuilletServicesOptions());

} // namespace sim
} // namespace kiro
