// The peer processes of a benchmark: one set for the whole run, started on first use. Exit stops
// them and removes their socket directory once the run is over.
#pragma once

#include <stdlib.h>

namespace kiro {
namespace bench {

template <typename Peer>
Peer& processPeer() {
    static Peer* peer = nullptr;
    static const bool started = [] {
        peer = new Peer();
        atexit([] { delete peer; });
        return true;
    }();
    (void)started;
    return *peer;
}

}  // namespace bench
}  // namespace kiro
