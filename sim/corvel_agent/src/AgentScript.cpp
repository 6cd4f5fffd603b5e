/*
 * Turns one line of script text into a deferred call on a CorvelAgentControl. The line is cut at
 * its comment, split into words, and the first word picks a branch that checks the argument count
 * and parses the arguments before it builds a lambda. Nothing reaches the agent while parsing; the
 * control is touched when the caller runs the returned action. The lambdas capture copies, since
 * the words and scratch values they come from are gone by then.
 */
#include <corvel_agent_sim/AgentScript.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <sstream>
#include <vector>

namespace kiro {
namespace sim {

namespace {

// Base 0 lets strtoll pick the radix from the prefix, so "0x10" gives 16, "010" gives 8 and "-60"
// gives -60. `out` is written only on success.
bool parseInt(const std::string& text, int32_t* out) {
    if (text.empty()) return false;
    // strtoll reports overflow through errno and never resets it, so an earlier error would
    // otherwise look like one here.
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text.c_str(), &end, 0);
    // A leftover character means the text was only partly a number, as in "12x".
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Returns -1 for anything that is not a hex digit, which parseHex tests before combining the two
// halves.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0aFF" gives {0x0a, 0xff}, and "-" gives no bytes. On a bad digit `out` keeps the bytes read so
// far, so callers must use it only after true.
bool parseHex(const std::string& text, std::vector<uint8_t>* out) {
    out->clear();
    if (text == "-") return true;
    if (text.empty() || text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

// N comes from the array passed in: a Bda needs 6 bytes and a KiroPeer 8. "-" parses as zero bytes
// and is then refused by the size check.
template <size_t N>
bool parseFixed(const std::string& text, std::array<uint8_t, N>* out) {
    std::vector<uint8_t> bytes;
    if (!parseHex(text, &bytes) || bytes.size() != N) return false;
    std::copy(bytes.begin(), bytes.end(), out->begin());
    return true;
}

bool parseModule(const std::string& text, AgentModule* out) {
    if (text == "vexo") {
        *out = AgentModule::Vexo;
    } else if (text == "btle") {
        *out = AgentModule::Btle;
    } else if (text == "kiro") {
        *out = AgentModule::Kiro;
    } else {
        return false;
    }
    return true;
}

// The status appears only when nonzero and the reply only when one was read, so a missing "reply="
// differs from "reply=0".
std::string describe(const std::string& name, const EventResult& result) {
    std::string text = name + " delivered=" + std::to_string(result.delivered);
    if (result.status != 0) text += " status=" + std::to_string(result.status);
    if (result.hasReply) text += " reply=" + std::to_string(result.reply);
    return text;
}

}  // namespace

bool parseAgentCommand(const std::string& line, AgentAction* action, std::string* error) {
    std::vector<std::string> words;
    {
        // Without a '#', find gives npos and substr keeps the whole line. The cut also happens
        // inside a word: "token ab#cd" leaves the token "ab".
        std::istringstream stream(line.substr(0, line.find('#')));
        std::string word;
        while (stream >> word) words.push_back(word);
    }
    *action = nullptr;
    if (words.empty()) return true;
    const std::string& name = words[0];
    // Counts the arguments without the command name, so words[1] exists only when argc is at least
    // 1.
    const size_t argc = words.size() - 1;
    // Prefixes the reason with the command, as in "sleep: expects MS". Branches call it before
    // they assign the action, so a refused line leaves the action empty.
    auto fail = [&](const char* why) {
        *error = name + ": " + why;
        return false;
    };
    // Scratch space shared by the branches. Their conditions test argc first and rely on ||
    // stopping there, which keeps words[] from being indexed past its end.
    int32_t a = 0;
    int32_t b = 0;
    std::vector<uint8_t> bytes;
    Bda bda{};
    KiroPeer peer{};

    if (name == "sleep") {
        // Negative values are refused because the action casts the number to an unsigned type.
        if (argc != 1 || !parseInt(words[1], &a) || a < 0) return fail("expects MS");
        *action = [a](CorvelAgentControl&) {
            usleep(static_cast<useconds_t>(a) * 1000);
            return std::string("sleep ") + std::to_string(a);
        };
    } else if (name == "wait-registered") {
        AgentModule module;
        // Default wait in milliseconds, overwritten only when a second argument is given.
        a = 30000;
        if (argc < 1 || argc > 2 || !parseModule(words[1], &module) ||
            (argc == 2 && (!parseInt(words[2], &a) || a < 0))) {
            return fail("expects vexo|btle|kiro [TIMEOUT_MS]");
        }
        const std::string which = words[1];
        *action = [module, a, which](CorvelAgentControl& c) {
            // One registered callback binder is enough. A timeout shows only in the returned text,
            // so the script's caller has to read it there.
            const bool ok = c.waitForRegistered(module, 1, a);
            return "wait-registered " + which + (ok ? " ok" : " timed out");
        };
    } else if (name == "token") {
        if (argc != 1) return fail("expects TEXT");
        const std::string token = words[1];
        *action = [token](CorvelAgentControl& c) {
            c.setKeelToken(token);
            return std::string("token set");
        };
    } else if (name == "adapter-state" || name == "bond-state") {
        if (argc != 1 || !parseInt(words[1], &a)) return fail("expects N");
        // Both commands share one branch, and this flag remembers which setter to call when the
        // action runs.
        const bool adapter = name == "adapter-state";
        *action = [adapter, a, name](CorvelAgentControl& c) {
            adapter ? c.setAdapterState(a) : c.setBondState(a);
            return name + " " + std::to_string(a);
        };
    } else if (name == "journal") {
        if (argc != 0) return fail("takes no arguments");
        *action = [](CorvelAgentControl& c) {
            // An empty journal gives just "journal:", and so does a failed transaction, because
            // the control returns no lines in both cases.
            std::string text = "journal:";
            for (const std::string& entry : c.journal()) text += "\n  " + entry;
            return text;
        };
    } else if (name == "vexo.message") {
        // A HEX of "-" is accepted here and sends the topic with a size of 0 and no bytes.
        if (argc != 2 || !parseHex(words[2], &bytes)) return fail("expects TOPIC HEX");
        const std::string topic = words[1];
        *action = [name, topic, bytes](CorvelAgentControl& c) {
            return describe(name, c.vexoMessage(topic, bytes));
        };
    } else if (name == "vexo.state" || name == "btle.adapter" || name == "kiro.connection") {
        if (argc != 1 || !parseInt(words[1], &a)) return fail("expects N");
        *action = [name, a](CorvelAgentControl& c) {
            // Only three names reach this branch, so the final return is kiro.connection.
            if (name == "vexo.state") return describe(name, c.vexoState(a));
            if (name == "btle.adapter") return describe(name, c.btleAdapterState(a));
            return describe(name, c.kiroServiceConnection(a));
        };
    } else if (name == "btle.scan") {
        // The RSSI may be negative; the HEX part may be "-" for a scan result without data.
        if (argc != 3 || !parseFixed(words[1], &bda) || !parseInt(words[2], &a) ||
            !parseHex(words[3], &bytes)) {
            return fail("expects BDA RSSI HEX");
        }
        *action = [name, bda, a, bytes](CorvelAgentControl& c) {
            return describe(name, c.btleScanResult(bda, a, bytes));
        };
    } else if (name == "btle.bond") {
        if (argc != 3 || !parseFixed(words[1], &bda) || !parseInt(words[2], &a) ||
            !parseInt(words[3], &b)) {
            return fail("expects BDA NEW PREV");
        }
        *action = [name, bda, a, b](CorvelAgentControl& c) {
            return describe(name, c.btleBondState(bda, a, b));
        };
    } else if (name == "kiro.state") {
        // The values are taken in the order STATE, STATUS and passed on unchanged; no range beyond
        // int32 is enforced.
        if (argc != 3 || !parseFixed(words[1], &peer) || !parseInt(words[2], &a) ||
            !parseInt(words[3], &b)) {
            return fail("expects PEER STATE STATUS");
        }
        *action = [name, peer, a, b](CorvelAgentControl& c) {
            return describe(name, c.kiroAccessoryState(peer, a, b));
        };
    } else if (name == "kiro.sent") {
        if (argc != 2 || !parseFixed(words[1], &peer) || !parseInt(words[2], &a)) {
            return fail("expects PEER STATUS");
        }
        *action = [name, peer, a](CorvelAgentControl& c) {
            return describe(name, c.kiroMessageSent(peer, a));
        };
    } else if (name == "kiro.message") {
        if (argc != 2 || !parseFixed(words[1], &peer) || !parseHex(words[2], &bytes)) {
            return fail("expects PEER HEX");
        }
        *action = [name, peer, bytes](CorvelAgentControl& c) {
            return describe(name, c.kiroMessage(peer, bytes));
        };
    } else {
        return fail("unknown command");
    }
    return true;
}

}  // namespace sim
}  // namespace kiro
