#include "RobotTrust.h"

#include "BuildSettings.h"
#include "RobotAddress.h"

#include "platform/crypto/Sha256.h"

#include <arpa/inet.h>

#include <string>

// No hash gives the empty text, which never equals a fingerprint: the pin
// fails closed.
std::string sha256Hex(std::span<const std::uint8_t> bytes)
{
    auto hash = platform::Sha256::hex(bytes);
    return hash ? std::move(hash).value() : std::string();
}

std::string sha256Hex(std::string_view bytes)
{
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A host counts as private only when it is written as an IPv4 address in the
// strict dotted-quad form: four decimal parts of 0–255 with no sign, no
// leading zero and nothing around them, which is what the system's own
// address parser (inet_pton) accepts. A looser reading would let a public
// name such as "10.0.0.1.example.com", or a number the resolver reads
// differently ("012", "0x0a", a trailing dot), pass for a robot on the home
// network and receive the pinned certificate's trust. Which addresses are
// private is the robot address's one rule, which the scan follows too.
bool isPrivateHost(std::string_view host)
{
    // inet_pton reads a C string: an embedded NUL would hide the rest.
    if (host.find('\0') != std::string_view::npos)
        return false;
    std::string text(host);
    in_addr address {};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    auto robot = RobotAddress::read(host);
    return robot && robot->isPrivate();
}

void handleRobotTrust(const ui::AuthenticationChallenge& challenge, ui::ChallengeCompletionHandler completion)
{
    auto byDefault = [&completion] { completion(ui::AuthChallengeDisposition::PerformDefaultHandling, std::nullopt); };
    if (challenge.authenticationMethod != ui::authenticationMethodServerTrust)
        return byDefault();
    if (!challenge.serverTrust)
        return byDefault();
    if (!isPrivateHost(challenge.host))
        return byDefault();
    const auto& chain = challenge.serverTrust->certificateChain;
    if (chain.empty())
        return byDefault();
    if (sha256Hex(chain.front()) != build::robotCertSha256)
        return byDefault();
    completion(ui::AuthChallengeDisposition::UseCredential, ui::Credential::forTrust(*challenge.serverTrust));
}
