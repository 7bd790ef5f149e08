#include "Ed25519Key.h"
#include "Encoding.h"
#include "OptionText.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

std::string bytesOfHex(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

TEST(SimSupportTest, Base64MatchesTheStandardVectorsBothWays)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { std::string("\xfb\xff\xbf", 3), "+/+/" },
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sim::base64Encode(bytes), text);
        EXPECT_EQ(sim::base64Decode(text), bytes);
    }
}

TEST(SimSupportTest, Base64DecodingRefusesAnythingButPaddedStandardText)
{
    for (const char* text : { "Zg", "Zg=", "Zm9", "Zg=a", "Z===", "=Zg=", "Zm9v\n", "Zm-_", "Zm9v Yg==", "Zg==Zg==" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(sim::base64Decode(text));
    }
}

TEST(SimSupportTest, Sha256HexOfKnownInputs)
{
    EXPECT_EQ(sim::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sim::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SimSupportTest, SignaturesArePureEd25519AsPublished)
{
    // The first test vector of the Ed25519 definition: empty message.
    std::string seed = bytesOfHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    std::string pkcs8 = bytesOfHex("302e020100300506032b657004220420") + seed;
    test::TempFolder folder { "ed25519-vector" };
    auto path = folder / "key.pem";
    {
        std::ofstream file(path);
        file << "-----BEGIN PRIVATE KEY-----\n" << sim::base64Encode(pkcs8) << "\n-----END PRIVATE KEY-----\n";
    }
    std::string error;
    auto key = sim::Ed25519Key::loadPrivate(path.string(), error);
    ASSERT_TRUE(key) << error;

    std::string expected = bytesOfHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                      "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_EQ(sim::base64Decode(key->sign("")), expected);
    EXPECT_TRUE(key->verify("", sim::base64Encode(expected)));
    EXPECT_FALSE(key->verify("x", sim::base64Encode(expected)));
}

TEST(SimSupportTest, KeysRefuseWrongFilesAndForeignSignatures)
{
    std::string error;
    EXPECT_FALSE(sim::Ed25519Key::loadPrivate("/nonexistent/key.pem", error));
    EXPECT_FALSE(error.empty());
    // A P-256 key is not a firmware signing key.
    EXPECT_FALSE(sim::Ed25519Key::loadPrivate(std::string(ZEL_TOOLS_CERT_DIR) + "/robot-key.pem", error));

    auto signer = sim::Ed25519Key::generate();
    auto stranger = sim::Ed25519Key::generate();
    std::string signature = signer.sign("image bytes");
    EXPECT_TRUE(signer.verify("image bytes", signature));
    EXPECT_FALSE(stranger.verify("image bytes", signature));
    EXPECT_FALSE(signer.verify("image byteS", signature));
    EXPECT_FALSE(signer.verify("image bytes", signature.substr(4)));
}

TEST(SimSupportTest, DemoKeyPairBelongsTogether)
{
    std::string error;
    auto privateKey = sim::Ed25519Key::loadPrivate(std::string(ZEL_TOOLS_CERT_DIR) + "/firmware-signing-key.pem", error);
    auto publicKey = sim::Ed25519Key::loadPublic(std::string(ZEL_TOOLS_CERT_DIR) + "/firmware-signing-public.pem", error);
    ASSERT_TRUE(privateKey && publicKey) << error;
    EXPECT_EQ(privateKey->publicPem(), publicKey->publicPem());
    EXPECT_TRUE(publicKey->verify("firmware", privateKey->sign("firmware")));
}

TEST(SimSupportTest, PairingCodesAreSixDecimalDigitsAndVary)
{
    std::set<std::string> codes;
    for (int i = 0; i < 50; ++i) {
        std::string code = sim::randomDigits(6);
        ASSERT_EQ(code.size(), 6u);
        ASSERT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
        codes.insert(code);
    }
    EXPECT_GT(codes.size(), 45u);
    EXPECT_EQ(sim::randomHex(32).size(), 64u);
}

TEST(SimSupportTest, SizesAreBytesOrWholeKibOrMibUpTo256Mib)
{
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        { "1", 1 },
        { "3000", 3000 },
        { "2KiB", 2048 },
        { "16MiB", 16u << 20 },
        { "256MiB", 256u << 20 },
        { "0", std::nullopt },
        { "257MiB", std::nullopt },
        { "1.5MiB", std::nullopt },
        { "1kib", std::nullopt },
        { "KiB", std::nullopt },
        { "-1", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [text, size] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(sim::parseSize(text), size);
    }
}

}
