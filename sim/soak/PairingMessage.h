// The soak's pairing message: "soak <token> <session> <seq>". The token names one client process
// (random, so a reused pid cannot pass for an earlier client), the session one connection of it,
// and seq counts its messages from 1 within the session.
#pragma once

#include "corvel_osal.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace soak {

struct PairingMessage {
    uint64_t token = 0;
    uint32_t session = 0;
    uint32_t seq = 0;

    std::string text() const {
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "soak %016" PRIx64 " %u %u", token, session, seq);
        return buffer;
    }

    // False for anything that is not such a message.
    bool parse(corvelOsal_serializer_t* serializer) {
        const uint8_t* data = corvelOsal_serializerBuffer(serializer);
        if (data == nullptr || serializer->next_add == 0 || serializer->next_add >= 80)
            return false;
        char buffer[80];
        std::memcpy(buffer, data, serializer->next_add);
        buffer[serializer->next_add] = '\0';
        int used = 0;
        return std::sscanf(buffer, "soak %" SCNx64 " %u %u%n", &token, &session, &seq, &used) == 3 &&
               used == serializer->next_add;
    }
};

}  // namespace soak
