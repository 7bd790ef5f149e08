#pragma once

#include "RobotProfile.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// The robot simulator's command line. The usage text (usage()) and
// tools/README.md describe it.
struct RobotOptions {
    std::vector<RobotProfile> robots;
    int apiPort = 8080;
    int httpsPort = 443; // 0: no control page
    int setupPort = 80; // 0: no Wi-Fi setup page
    std::string certPath;
    std::string keyPath;
    std::string stateDir;
    std::string trustKeyPath;

    // nullopt with `error` set for a command line that cannot be used; with
    // `error` empty when help was asked for.
    static std::optional<RobotOptions> parse(int argc, char** argv, std::string& error);
    static std::string usage();
};

}
