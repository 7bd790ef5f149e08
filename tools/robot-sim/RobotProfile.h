#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace sim {

// Ways a device on the network can misbehave, chosen per robot with fault=.
enum class RobotFault {
    NoMarker, // "/ping" answers without the identity marker
    MarkerCase, // "/ping" carries the marker in upper case
    Status204, // "/ping" answers 204 with no body
    Status404, // "/ping" answers 404 with the usual body
    NotUtf8, // "/ping" answers 200 with the marker inside bytes that are not UTF-8
    PingEndless, // "/ping" answers 200 without a length, then filler without end
    PingTrickle, // "/ping" sends its head at once, then the body a byte every 500 ms
    PingHugeLength, // "/ping" announces a terabyte, sends the usual body and holds the connection
    PingRedirect, // "/ping" answers 307 to another address
    Hang, // port 8080 accepts connections and never answers
    OtaDrop, // "/api/ota" resets the connection half-way through the upload
    OtaRefuse, // "/api/ota" answers 403 with an "error" text
    OtaRedirect, // "/api/ota" answers 307 to another address before reading the upload
    OtaTrickle, // "/api/ota" accepts the image, then sends its answer's body a byte every 500 ms
    TokenCrlf, // pairing hands out a token with CR LF and a header line in it
    TokenNul, // pairing hands out a token with a NUL character in the middle
    TokenControl, // pairing hands out a token with a BEL character in the middle
    TokenHuge, // pairing hands out a token of 8192 characters
    PairRefuse, // "/api/pair/start" answers 403 with an "error" text
    PairStartTrickle, // "/api/pair/start" answers 200, then its body a byte every 500 ms
    PairStartCut, // "/api/pair/start" answers 200 and closes before the length it announced
    PairStartHuge, // "/api/pair/start" answers 200 with a body of 256 KiB
    PairConfirmTrickle, // a successful "/api/pair/confirm" sends its body a byte every 500 ms
    PairConfirmCut, // a successful "/api/pair/confirm" closes before the length it announced
    PairConfirmHuge, // a successful "/api/pair/confirm" answers a body of 256 KiB
    BootOld, // after the restart the robot still runs its old version
    BootNever, // after the restart the robot never comes back
};

// What one simulated robot is, as given on the command line.
struct RobotProfile {
    std::string address;
    // nullopt leaves the member out of the "/ping" reply.
    std::optional<std::string> id;
    std::optional<std::string> version;
    std::optional<std::string> channel;
    std::string name;
    std::string model;
    std::string marker;
    int webOta = 1;
    // A token given here makes the robot start out paired with it.
    std::string token;
    std::set<RobotFault> faults;
    int delayMs = 0;
    int restartMs = 0;
    // How fast the robot takes a firmware upload, in KiB per second; 0 for
    // as fast as the network carries it.
    int otaRateKiB = 0;
    // Where the redirect faults send a client, on the API port.
    std::string redirectTo = "127.0.0.1";
    // Above 0, every refusal's "error" text is this many letters in one word.
    std::size_t errorSize = 0;
};

}
