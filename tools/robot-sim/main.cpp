// The robot simulator: several robots in one process, each on its own
// loopback address, for the tests, the benchmarks and the local demo.

#include "ApiServer.h"
#include "CertificateFiles.h"
#include "ControlPages.h"
#include "Ed25519Key.h"
#include "LinePrinter.h"
#include "Robot.h"
#include "RobotOptions.h"
#include "ShutdownSignal.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

// Exits with 0 after help or a signal, 2 for an unusable command line and 1 when something fails
// during start-up.
int main(int argc, char** argv)
{
    sim::ShutdownSignal shutdown;

    std::string error;
    auto options = sim::RobotOptions::parse(argc, argv, error);
    if (!options) {
        if (error.empty()) {
            std::cout << sim::RobotOptions::usage();
            return 0;
        }
        std::cerr << "robot-sim: " << error << " (--help lists the options)\n";
        return 2;
    }

    // Made before the certificate step, whose default paths lie in this folder. A folder that
    // already exists is no failure.
    if (!options->stateDir.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(options->stateDir, failure);
        if (failure) {
            std::cerr << "robot-sim: cannot make " << options->stateDir << ": " << failure.message() << "\n";
            return 1;
        }
    }

    auto trustedKey = sim::Ed25519Key::loadPublic(options->trustKeyPath, error);
    if (!trustedKey) {
        std::cerr << "robot-sim: " << error << "\n";
        return 1;
    }

    bool needsCertificate = options->httpsPort != 0;
    std::optional<std::string> fingerprint;
    if (needsCertificate) {
        // The fingerprint is read only once the files are ensured, and either failure leaves its
        // reason in error.
        if (!sim::CertificateFiles::ensureSelfSigned(options->certPath, options->keyPath, "Zel Nivra robot", error)
            || !(fingerprint = sim::CertificateFiles::fingerprint(options->certPath, error))) {
            std::cerr << "robot-sim: " << error << "\n";
            return 1;
        }
    }

    // Declared before the servers, so the printer and the robots are destroyed after the servers
    // that use them.
    sim::LinePrinter printer;
    std::vector<std::unique_ptr<sim::Robot>> robots;
    std::vector<sim::Robot*> robotPointers;
    for (auto& profile : options->robots) {
        // Each robot has its own allocation, so the plain pointers handed to the API server stay
        // valid while the vector grows.
        robots.push_back(
            std::make_unique<sim::Robot>(profile, options->apiPort, *trustedKey, printer, options->stateDir));
        robotPointers.push_back(robots.back().get());
    }

    sim::ApiServer api(robotPointers, options->apiPort, printer);
    std::vector<std::unique_ptr<sim::ControlPages>> pages;
    bool started = api.start(error);
    for (auto& robot : robots) {
        // The first failure ends the starting. The page that failed is already in the list, so the
        // clean-up below stops it as well.
        if (!started)
            break;
        pages.push_back(std::make_unique<sim::ControlPages>(*robot, printer));
        started = pages.back()->start(options->httpsPort, options->certPath, options->keyPath, options->setupPort, error);
    }
    if (!started) {
        std::cerr << "robot-sim: " << error << "\n";
        for (auto& page : pages)
            page->stop();
        api.stop();
        return 1;
    }

    if (fingerprint)
        printer.print("CERT sha256=" + *fingerprint + " path=" + options->certPath);
    for (auto& robot : robots)
        printer.print("ROBOT " + robot->address() + " " + robot->summary());
    // Printed once every server has started, so a script can wait for this line before it
    // connects.
    printer.print("READY robots=" + std::to_string(robots.size()) + " api=" + std::to_string(options->apiPort)
        + " https=" + std::to_string(options->httpsPort) + " setup=" + std::to_string(options->setupPort));

    // Blocks here until a shutdown signal arrives; the pages and the API are then stopped while
    // the robots still exist.
    int signal = shutdown.wait();
    for (auto& page : pages)
        page->stop();
    api.stop();
    // Anything other than SIGINT is reported as SIGTERM.
    printer.print(std::string("BYE ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    return 0;
}
