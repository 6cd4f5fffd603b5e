// The interposer reads the card description from a file; no content may crash it.
#include <emmc_sim/CardConfig.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    emmc_sim::CardConfig config;
    std::vector<std::string> nodes;
    std::string journal;
    std::string error;
    if (emmc_sim::CardConfig::parse(text, &config, &nodes, &journal, &error)) {
        emmc_sim::CardConfig again;
        emmc_sim::CardConfig::parse(config.serialize(nodes, journal), &again, nullptr, nullptr,
                                    nullptr);
    }
    return 0;
}
