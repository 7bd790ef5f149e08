// The product web service simulator: the web site, the support page, the two
// console sites, and the firmware manifests and signed images of every
// product line, for the tests, the benchmarks and the local demo.

#include "LinePrinter.h"
#include "ServiceOptions.h"
#include "ServiceServer.h"
#include "ShutdownSignal.h"

#include <iostream>

int main(int argc, char** argv)
{
    sim::ShutdownSignal shutdown;

    std::string error;
    auto options = sim::ServiceOptions::parse(argc, argv, error);
    if (!options) {
        if (error.empty()) {
            std::cout << sim::ServiceOptions::usage();
            return 0;
        }
        std::cerr << "service-sim: " << error << " (--help lists the options)\n";
        return 2;
    }

    sim::LinePrinter printer;
    sim::ServiceServer server(*options, printer);
    if (!server.start(error)) {
        std::cerr << "service-sim: " << error << "\n";
        server.stop();
        return 1;
    }
    printer.print("READY site=" + server.siteUrl() + " console=" + server.consoleUrl() + " assistant="
        + server.assistantUrl() + " base=" + server.baseUrl());

    int signal = shutdown.wait();
    server.stop();
    printer.print(std::string("BYE ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    return 0;
}
