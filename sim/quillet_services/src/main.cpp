// quillet_services: serves the simulated proxy services until killed.
#include <cstdio>
#include <cstring>

#include <quillet_sim/QuilletServices.h>

// Each flag switches one service off and may be combined with the others, in whatever order. An
// unknown argument prints the usage and exits with 2 before a service starts; otherwise the exit
// code is what runQuilletServices returns.
int main(int argc, char** argv) {
    kiro::sim::QuilletServicesOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-bt") == 0) {
            options.btProxy = false;
        } else if (std::strcmp(argv[i], "--no-net") == 0) {
            options.netProxy = false;
        } else if (std::strcmp(argv[i], "--no-basic") == 0) {
            options.basicUtils = false;
        } else if (std::strcmp(argv[i], "--no-sim") == 0) {
            options.simProxy = false;
        } else {
            std::fprintf(stderr, "usage: %s [--no-bt] [--no-net] [--no-basic] [--no-sim]\n",
                         argv[0]);
            return 2;
        }
    }
    return kiro::sim::runQuilletServices(options);
}
