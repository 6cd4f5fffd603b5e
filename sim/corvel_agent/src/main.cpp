// corvel_agent: the simulated Corvel agent as a process of its own, for the demo.
//
//   corvel_agent [--token TEXT] [--adapter-state N] [--bond-state N] [--script FILE|-]
//       registers the agent and its control in the service manager of $ANDROID_BINDER_DIR,
//       runs the script's commands in order (see AgentScript.h; "-" reads standard input),
//       printing one line per command, and then serves until it is killed.
//   corvel_agent send COMMAND...
//       runs each COMMAND against the agent already running in this binder directory.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <utils/String16.h>

#include <corvel_agent_sim/AgentScript.h>
#include <corvel_agent_sim/CorvelAgentSim.h>

namespace {

using kiro::sim::AgentAction;
using kiro::sim::CorvelAgentControl;

int usage(const char* program) {
    fprintf(stderr,
            "usage: %s [--token TEXT] [--adapter-state N] [--bond-state N] [--script FILE|-]\n"
            "       %s send COMMAND...\n",
            program, program);
    return 2;
}

// Runs one line; false when it does not parse.
bool runLine(CorvelAgentControl& control, const std::string& line, const char* program) {
    AgentAction action;
    std::string error;
    if (!kiro::sim::parseAgentCommand(line, &action, &error)) {
        fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
    if (action) {
        printf("%s\n", action(control).c_str());
        fflush(stdout);
    }
    return true;
}

void runScript(std::istream& in, CorvelAgentControl& control, const char* program) {
    std::string line;
    while (std::getline(in, line)) runLine(control, line, program);
}

int send(int argc, char** argv) {
    std::unique_ptr<CorvelAgentControl> control = CorvelAgentControl::connect();
    if (control == nullptr) {
        fprintf(stderr, "%s: no agent is running\n", argv[0]);
        return 1;
    }
    int result = 0;
    for (int i = 2; i < argc; ++i) {
        if (!runLine(*control, argv[i], argv[0])) result = 2;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "send") == 0) return send(argc, argv);

    kiro::sim::CorvelAgentConfig config;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (strcmp(argv[i], "--token") == 0 && hasValue) {
            config.keelToken = argv[++i];
        } else if (strcmp(argv[i], "--adapter-state") == 0 && hasValue) {
            config.adapterState = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--bond-state") == 0 && hasValue) {
            config.bondState = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--script") == 0 && hasValue) {
            script = argv[++i];
        } else {
            return usage(argv[0]);
        }
    }
    std::ifstream file;
    if (!script.empty() && script != "-") {
        file.open(script);
        if (!file) {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], script.c_str());
            return 1;
        }
    }

    const android::sp<kiro::sim::CorvelAgentSim> agent = new kiro::sim::CorvelAgentSim(config);
    if (kiro::sim::publishCorvelAgent(agent) != android::OK) {
        fprintf(stderr, "%s: could not register the agent\n", argv[0]);
        return 1;
    }
    if (!script.empty()) {
        std::thread([&file, &script, argv] {
            std::unique_ptr<CorvelAgentControl> control = CorvelAgentControl::connect();
            if (control == nullptr) return;
            if (script == "-") {
                runScript(std::cin, *control, argv[0]);
            } else {
                runScript(file, *control, argv[0]);
            }
        }).detach();
    }
    android::IPCThreadState::self()->joinThreadPool();
    return 0;
}
