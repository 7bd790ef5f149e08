/*
 * Checks when a robot's pinned certificate is accepted. The digest and private-host tests cover
 * two of the conditions alone; the fixture tests then pass whole challenges to handleRobotTrust
 * through judge and look at its answer. Acceptance takes a server trust challenge, a private
 * dotted address as host and the pinned certificate first in the chain, all at once. Whatever
 * misses one of these goes to the default handling.
 */
#include "Common/RobotTrust.h"

#include "BuildSettings.h"
#include "support/CertificateFile.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui::AuthChallengeDisposition;

// The DER bytes of a PEM certificate of the simulators' test set.
ui::CertificateData certificateDer(const char* name)
{
    // SetUp checks both leaves for emptiness, so a leaf file that yields no bytes stops the test
    // there.
    return test::certificateDer(test::toolsCertDir() + "/" + name);
}

// The defaults describe a handler that has not answered: no calls, and Cancel, which none of the
// tests here expects, so silence cannot pass for a right answer.
struct Outcome {
    int calls = 0;
    AuthChallengeDisposition disposition = AuthChallengeDisposition::Cancel;
    std::optional<ui::Credential> credential;
};

// Runs the handler and checks that it completed once, before returning.
Outcome judge(const ui::AuthenticationChallenge& challenge)
{
    Outcome outcome;
    // The callback writes to a local by reference, so it must not run after judge has returned.
    // Calls are only counted here; the tests compare the count with 1.
    handleRobotTrust(challenge, [&outcome](AuthChallengeDisposition disposition, std::optional<ui::Credential> credential) {
        ++outcome.calls;
        outcome.disposition = disposition;
        outcome.credential = std::move(credential);
    });
    return outcome;
}

ui::AuthenticationChallenge serverTrust(std::string host, std::vector<ui::CertificateData> chain)
{
    // The chain is given leaf first, the order on which the pin check depends.
    return { std::string(ui::authenticationMethodServerTrust), std::move(host), 443, ui::ServerTrust { std::move(chain) } };
}

class RobotTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a bad certificate file is
        // not reported as a wrong trust decision.
        ASSERT_FALSE(robotLeaf.empty());
        ASSERT_FALSE(otherLeaf.empty());
        // The robots' certificate is what the build pins; the cases below
        // rely on it.
        ASSERT_EQ(sha256Hex(robotLeaf), build::robotCertSha256);
    }

    // Read while the fixture is constructed, before SetUp, and afresh for each test.
    ui::CertificateData robotLeaf = certificateDer("robot-cert.pem");
    ui::CertificateData otherLeaf = certificateDer("service-cert.pem");
    ui::CertificateData issuer = certificateDer("test-ca.pem");
};

}

TEST(Sha256HexTest, KnownDigestsInLowerCaseHex)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    // The inputs are 0, 3, 56 and 1000 bytes long. At 56 bytes the SHA-256 padding, one byte plus
    // an eight-byte length, no longer fits the 64-byte block (56 + 9 = 65), so a second block is
    // needed.
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), c.digest) << c.input.size() << " bytes";
        std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
        EXPECT_EQ(sha256Hex(bytes), c.digest) << "as a byte buffer";
    }
}

TEST(Sha256HexTest, WritesSixtyFourLowerCaseHexDigitsOnly)
{
    // Bytes whose digests are rich in a–f digits; none may come out upper case.
    for (int i = 0; i < 64; ++i) {
        // Round i hashes i copies of one byte between 0xF0 and 0xFF: i = 17 gives seventeen bytes
        // of 0xF1, and i = 0 an empty buffer.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(i), static_cast<std::uint8_t>(0xF0 + i % 16));
        auto hex = sha256Hex(bytes);
        ASSERT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    }
}

TEST(IsPrivateHostTest, OnlyStrictDottedQuadsInThePrivateRanges)
{
    struct Case {
        std::string host;
        bool isPrivate;
    };
    // The ranges are probed at their edges: 172.16 and 172.31 are inside, 172.15 and 172.32
    // outside. Unlike RobotAddress::read, this check refuses leading zeros, as in 10.0.0.01. In
    // the last row the explicit length of 21 keeps the text behind the zero byte, so a check that
    // stopped at that byte would wrongly accept it.
    const Case cases[] = {
        { "10.0.0.1", true },
        { "10.255.255.255", true },
        { "172.16.0.1", true },
        { "172.31.255.255", true },
        { "192.168.0.1", true },
        { "192.168.1.21", true },
        { "172.15.0.1", false },
        { "172.32.0.1", false },
        { "192.169.0.1", false },
        { "192.167.0.1", false },
        { "11.0.0.1", false },
        { "8.8.8.8", false },
        { "127.0.0.1", false },
        { "169.254.1.1", false },
        // Carrier-grade NAT is not a home network, for the scan either.
        { "100.64.0.1", false },
        { "0.0.0.0", false },
        { "localhost", false },
        { "robot.local", false },
        { "", false },
        // Not four decimal parts of 0–255, written plainly.
        { "10.1.2", false },
        { "10.0.0.1.5", false },
        { "10.0.0.1.example", false },
        { "+10.0.0.1", false },
        { "-10.0.0.1", false },
        { "192.168.300.7", false },
        { "10.0.0.1.", false },
        { ".10.0.0.1", false },
        { "10..0.0.1", false },
        { "012.0.0.1", false },
        { "10.0.0.01", false },
        { "0x0a.0.0.1", false },
        { "167772161", false },
        { "::ffff:10.0.0.1", false },
        { "[::ffff:10.0.0.1]", false },
        { "10.0.0.1%20", false },
        { "10.0.0.1 ", false },
        { " 10.0.0.1", false },
        { "\xEF\xBC\x91\xEF\xBC\x90.0.0.1", false }, // full-width "１０"
        { std::string("10.0.0.1\0.example.com", 21), false },
    };
    for (auto& c : cases)
        EXPECT_EQ(isPrivateHost(c.host), c.isPrivate) << '"' << c.host << '"';
}

TEST_F(RobotTrustTest, PinnedLeafFromAPrivateAddressIsTrustedAsItIs)
{
    // The issuer behind the leaf is not pinned, which must not spoil the match.
    auto challenge = serverTrust("192.168.1.21", { robotLeaf, issuer });
    auto outcome = judge(challenge);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.disposition, AuthChallengeDisposition::UseCredential);
    // Fatal, because the next line dereferences the credential.
    ASSERT_TRUE(outcome.credential);
    EXPECT_EQ(outcome.credential->trust, *challenge.serverTrust) << "the credential carries the server's own trust";
}

TEST_F(RobotTrustTest, EverythingElseIsLeftToTheDefaultHandling)
{
    struct Case {
        const char* name;
        ui::AuthenticationChallenge challenge;
    };
    // Each row breaks one condition and keeps the others. The last two carry the pinned leaf at a
    // private address, so the authentication method alone must turn them away.
    const Case cases[] = {
        { "other leaf at a private address", serverTrust("192.168.1.21", { otherLeaf }) },
        { "pinned certificate only as an issuer", serverTrust("192.168.1.21", { otherLeaf, robotLeaf }) },
        { "public name with the pinned leaf", serverTrust("robot.example.com", { robotLeaf }) },
        { "public address with the pinned leaf", serverTrust("8.8.8.8", { robotLeaf }) },
        { "name that only starts like a private address", serverTrust("10.0.0.1.example", { robotLeaf }) },
        { "empty chain", serverTrust("10.0.0.7", {}) },
        { "server trust without a trust", { std::string(ui::authenticationMethodServerTrust), "10.0.0.7", 443, std::nullopt } },
        { "HTTP basic", { std::string(ui::authenticationMethodHTTPBasic), "192.168.1.21", 443, ui::ServerTrust { { robotLeaf } } } },
        { "client certificate", { std::string(ui::authenticationMethodClientCertificate), "192.168.1.21", 443, ui::ServerTrust { { robotLeaf } } } },
    };
    for (auto& c : cases) {
        auto outcome = judge(c.challenge);
        EXPECT_EQ(outcome.calls, 1) << c.name;
        // Default handling is not a refusal: the platform's ordinary checks decide, where Cancel
        // would end the attempt.
        EXPECT_EQ(outcome.disposition, AuthChallengeDisposition::PerformDefaultHandling) << c.name;
        EXPECT_FALSE(outcome.credential) << c.name;
    }
}
