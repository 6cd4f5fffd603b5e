/*
 * Copies single properties of a registered peer into caller memory. Each getter goes through
 * readPeer, directly or by way of readField or readText, which takes the framework mutex, checks
 * that the handle is still in the registry and copies while the lock is held. The caller thus gets
 * a copy that later updates do not touch. Results are 0 for success, 1 for an unknown peer or
 * feature key, and ZELAK_RESULT_INVALID for a missing output. The AKPeer functions forward to the
 * zelAK ones and return the same results.
 */
#include "PeerRegistry.h"

#include <cstring>

namespace {

// Looks the peer up under the framework mutex and runs copy on it while the lock is held.
template <typename T, typename Copy>
int readPeer(zelAK_peer_t* peer, T* out, Copy copy) {
    if (out == nullptr) return ZELAK_RESULT_INVALID;
    // This mutex is a semaphore with a count of one and is not recursive: a thread that already
    // holds it would wait here for itself. For the same reason copy must not call another getter.
    KIROKit_Mutex_Acquire();
    // The handle is only compared with the registered addresses, so a peer that was already
    // removed is not read.
    zelAK_peer_t* found = zelAK_client_getPeer(peer);
    // Stays 1 when the peer is not registered, in which case the output is left unchanged.
    int rc = 1;
    if (found != nullptr) rc = copy(found, out);
    KIROKit_Mutex_Release();
    return rc;
}

// The plain fields: a number copied out, a fixed-size text cut to its field.
template <typename T>
int readField(zelAK_peer_t* peer, T* out, T zelAK_peer_t::*field) {
    // The member pointer selects the field, and T ties the output type to the field's type, so a
    // mismatched getter does not compile.
    return readPeer(peer, out, [field](zelAK_peer_t* p, T* o) {
        *o = p->*field;
        return 0;
    });
}

// N is deduced from the peer's own array, and the caller's buffer must have at least that size:
// copyText clears all N bytes even for a short text. If N is 16, a text that fills all 16 bytes
// comes out as 15 plus the terminator.
template <size_t N>
int readText(zelAK_peer_t* peer, char* out, char (zelAK_peer_t::*field)[N]) {
    return readPeer(peer, out, [field](zelAK_peer_t* p, char* o) {
        akvela::copyText(o, N, p->*field, N);
        return 0;
    });
}

} // namespace

extern "C" int zelAK_getPeerId(zelAK_peer_t* peer, uint16_t* id) {
    return readField(peer, id, &zelAK_peer_t::id);
}

extern "C" int zelAK_getPeerState(zelAK_peer_t* peer, int32_t* state) {
    return readField(peer, state, &zelAK_peer_t::state);
}

extern "C" int zelAK_getPeerName(zelAK_peer_t* peer, char* name) {
    return readText(peer, name, &zelAK_peer_t::name);
}

extern "C" int zelAK_getPeerSerialNumber(zelAK_peer_t* peer, char* serial) {
    return readText(peer, serial, &zelAK_peer_t::serialNumber);
}

extern "C" int zelAK_getPeerType(zelAK_peer_t* peer, char* type) {
    return readText(peer, type, &zelAK_peer_t::deviceType);
}

extern "C" int zelAK_getPeerProduct(zelAK_peer_t* peer, int32_t* product) {
    return readField(peer, product, &zelAK_peer_t::product);
}

extern "C" int zelAK_getPeerAttributes(zelAK_peer_t* peer, int32_t* attributes) {
    return readField(peer, attributes, &zelAK_peer_t::attributes);
}

extern "C" int zelAK_getPeerFeatures(zelAK_peer_t* peer, int32_t* features) {
    return readField(peer, features, &zelAK_peer_t::features);
}

extern "C" int zelAK_getPeerFeatureProperties(zelAK_peer_t* peer,
                                              zelAK_featureProperty_t* property) {
    // The property is both input and output: the caller sets key, and value is filled in. The
    // first pair with that key wins; without one, the result is 1 and value keeps its content.
    return readPeer(peer, property, [](zelAK_peer_t* p, zelAK_featureProperty_t* out) {
        for (const auto& pair : p->featureProperties) {
            if (pair.key != out->key) continue;
            out->value = pair.value;
            return 0;
        }
        return 1;
    });
}

extern "C" int zelAK_getPeerTransactionLimit(zelAK_peer_t* peer, uint16_t* limit) {
    return readField(peer, limit, &zelAK_peer_t::transactionLimit);
}

extern "C" int zelAK_getPeerFirmwareInformation(zelAK_peer_t* peer, zelAK_firmwareInfo_t* info) {
    return readPeer(peer, info, [](zelAK_peer_t* p, zelAK_firmwareInfo_t* out) {
        // Copies the whole block that the peer's pointer refers to, so the caller does not share
        // memory with the registry.
        std::memcpy(out, p->firmwareInformation, sizeof *out);
        return 0;
    });
}

extern "C" int zelAK_getPeerFirmwarePreferences(zelAK_peer_t* peer,
                                                zelAK_firmwarePreferences_t* prefs) {
    return readPeer(peer, prefs, [](zelAK_peer_t* p, zelAK_firmwarePreferences_t* out) {
        std::memcpy(out, p->firmwarePreferences, sizeof *out);
        return 0;
    });
}

extern "C" int zelAK_getPeerTransports(zelAK_peer_t* peer, uint16_t* count, int32_t* transports) {
    // readPeer checks only the count, so the transports array is checked here. A null peer is also
    // refused here as invalid, where the other getters return 1 for it.
    if (peer == nullptr || count == nullptr || transports == nullptr) return ZELAK_RESULT_INVALID;
    return readPeer(peer, count, [transports](zelAK_peer_t* p, uint16_t* out) {
        uint16_t n = p->transportCount;
        // Bounds the copy to the record's array; the caller's array must have room for
        // ZELAK_MAX_TRANSPORTS entries, as no capacity is passed in.
        if (n > ZELAK_MAX_TRANSPORTS) n = ZELAK_MAX_TRANSPORTS;
        std::memcpy(transports, p->transports, n * sizeof(int32_t));
        *out = n;
        return 0;
    });
}

extern "C" int AKPeer_GetState(zelAK_peer_t* peer, int32_t* state) {
    return zelAK_getPeerState(peer, state);
}
extern "C" int AKPeer_GetName(zelAK_peer_t* peer, char* name) {
    return zelAK_getPeerName(peer, name);
}
extern "C" int AKPeer_GetSerialNumber(zelAK_peer_t* peer, char* serial) {
    return zelAK_getPeerSerialNumber(peer, serial);
}
extern "C" int AKPeer_GetDeviceType(zelAK_peer_t* peer, char* type) {
    return zelAK_getPeerType(peer, type);
}
extern "C" int AKPeer_GetProduct(zelAK_peer_t* peer, int32_t* product) {
    return zelAK_getPeerProduct(peer, product);
}
extern "C" int AKPeer_GetAttributes(zelAK_peer_t* peer, int32_t* attributes) {
    return zelAK_getPeerAttributes(peer, attributes);
}
extern "C" int AKPeer_GetFeatures(zelAK_peer_t* peer, int32_t* features) {
    return zelAK_getPeerFeatures(peer, features);
}
extern "C" int AKPeer_GetFeatureProperties(zelAK_peer_t* peer, zelAK_featureProperty_t* property) {
    return zelAK_getPeerFeatureProperties(peer, property);
}
extern "C" int AKPeer_GetTransactionLimit(zelAK_peer_t* peer, uint16_t* limit) {
    return zelAK_getPeerTransactionLimit(peer, limit);
}
extern "C" int AKPeer_GetFirmwareInformation(zelAK_peer_t* peer, zelAK_firmwareInfo_t* info) {
    return zelAK_getPeerFirmwareInformation(peer, info);
}
