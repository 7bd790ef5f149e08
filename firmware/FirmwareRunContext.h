#pragma once

#include <nlohmann/json.hpp>

#include <string>

// What one firmware update run has learnt so far, filled in phase by phase
// and read by the phases after. Only one step of a run works at a time, each
// handing over to the next through a queue, so the steps share it without a
// lock.
struct FirmwareRunContext {
    // The robot's "/ping" answer at the start of the run, passed on unchanged.
    nlohmann::json info;
    // The manifest's vetted "firmware" entry, once read.
    nlohmann::json entry;
    // The entry's "version", or empty: sent with the upload, awaited after the
    // restart and named in the final messages.
    std::string expected;
    // The pairing token the upload carries, once paired. A credential: never
    // shown, logged or written anywhere but the secure store.
    std::string token;
};
