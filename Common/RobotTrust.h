#pragma once

#include "platform/web/AuthenticationChallenge.h"
#include "platform/web/NavigationDelegate.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The rule by which the app trusts a robot's control page: a robot serves it
// over HTTPS with its own self-signed certificate, which the app accepts only
// from a private IPv4 address and only when the leaf's SHA-256 equals the
// fingerprint fixed at build time. Pure functions, safe from any thread.

// SHA-256 of the whole buffer as 64 lower-case hexadecimal characters, the
// form of the pinned fingerprint and of firmware manifests' hashes.
std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view bytes);

// True only for a dotted-quad IPv4 literal in 10/8, 172.16/12 or 192.168/16.
bool isPrivateHost(std::string_view host);

// Answers a web view's authentication challenge: UseCredential with the
// server's own trust when the challenge is a server trust from a private
// host whose leaf certificate hashes to the pinned fingerprint; otherwise
// PerformDefaultHandling with no credential, so the engine judges it by its
// usual rules (and a self-signed certificate fails the load). Never cancels.
// Calls the completion exactly once, before it returns. Main queue (where
// web views ask), though it touches nothing shared.
void handleRobotTrust(const ui::AuthenticationChallenge& challenge, ui::ChallengeCompletionHandler completion);
