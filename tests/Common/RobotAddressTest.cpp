#include "Common/RobotAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct ReadCase {
    std::string text;
    // The canonical text, or none when the text is no address.
    std::optional<std::string> address;
};

}

TEST(RobotAddressTest, ReadsFourDecimalPartsOfAByteAndNothingElse)
{
    const ReadCase cases[] = {
        { "192.168.1.21", "192.168.1.21" },
        { "255.255.255.255", "255.255.255.255" },
        { "127.0.0.1", "127.0.0.1" },
        // Decimal, as a person reads it, never octal.
        { "127.067.0.010", "127.67.0.10" },
        { "192.168.001.010", "192.168.1.10" },
        { "010.000.000.001", "10.0.0.1" },
        { "008.009.1.1", "8.9.1.1" },
        // 0/8 reaches no other host: 0.0.0.0 is this machine.
        { "0.0.0.0", std::nullopt },
        { "000.00.0.000", std::nullopt },
        { "0.1.2.3", std::nullopt },
        // Out of range.
        { "256.1.1.1", std::nullopt },
        { "1.1.1.256", std::nullopt },
        { "999.999.999.999", std::nullopt },
        { "192.168.001.256", std::nullopt },
        // Too few or too many parts, or parts too long.
        { "192.168.1", std::nullopt },
        { "1.2.3.4.5", std::nullopt },
        { "192.168.1.1234", std::nullopt },
        { "0001.2.3.4", std::nullopt },
        { "3232235777", std::nullopt },
        { "", std::nullopt },
        // Empty parts and stray dots.
        { "1..2.3", std::nullopt },
        { ".1.2.3.4", std::nullopt },
        { "1.2.3.4.", std::nullopt },
        { "1.2.3.", std::nullopt },
        { "...", std::nullopt },
        // Signs, spaces and other characters.
        { "+1.2.3.4", std::nullopt },
        { "1.2.3.-4", std::nullopt },
        { " 1.2.3.4", std::nullopt },
        { "1.2.3.4 ", std::nullopt },
        { "1.2. 3.4", std::nullopt },
        { "1.2.3.4\n", std::nullopt },
        { std::string("1.2.3.4\0", 8), std::nullopt },
        { "0x7f.0.0.1", std::nullopt },
        { "1.2.3.4:8080", std::nullopt },
        { "1.2.3.4/", std::nullopt },
        { "１.2.3.4", std::nullopt },
        { "robot.local", std::nullopt },
        { "10.0.0.1.example.com", std::nullopt },
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters, so the rows with a newline or a zero byte can
        // be told apart in the output.
        SCOPED_TRACE(testing::PrintToString(c.text));
        auto address = RobotAddress::read(c.text);
        EXPECT_EQ(address ? std::optional(address->text()) : std::nullopt, c.address);
        EXPECT_EQ(RobotAddress::canonical(c.text), c.address.value_or(c.text)) << "no address stays as it was";
    }
}

TEST(RobotAddressTest, BuildsTheRobotsUrlsFromTheCanonicalAddressOnly)
{
    // The API is plain HTTP on port 8080, while the control page is HTTPS on the default port.
    EXPECT_EQ(RobotAddress::apiUrl("192.168.1.21", "/ping"), "http://192.168.1.21:8080/ping");
    EXPECT_EQ(RobotAddress::apiUrl("127.067.0.010", "/api/pair/start"), "http://127.67.0.10:8080/api/pair/start");
    EXPECT_EQ(RobotAddress::controlPageUrl("192.168.1.21"), "https://192.168.1.21/");
    EXPECT_EQ(RobotAddress::controlPageUrl("010.000.000.001"), "https://10.0.0.1/");
    // RobotTabController::openRobot depends on the missing control page URL to show an error over
    // a blank page.
    for (const std::string text : { "999.999.999.999", "256.1.1.1", "robot.local", "", "127.0.0.1:99999", "0.0.0.0" }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(RobotAddress::apiUrl(text, "/ping"), std::nullopt);
        EXPECT_EQ(RobotAddress::controlPageUrl(text), std::nullopt);
    }
}

// The form a person may enter: four groups of digits, whatever their value.
TEST(RobotAddressTest, TheAddressFormIsFourGroupsOfOneToThreeDigits)
{
    for (const std::string text : { "192.168.1.21", "127.067.0.010", "999.999.999.999", "256.1.1.1", "0.0.0.0" })
        EXPECT_TRUE(RobotAddress::hasAddressForm(text)) << text;
    // The 5000 digits check a very long run without dots; the last text starts with a full-width
    // one, which must not count as a digit.
    const std::string notAddresses[] = { "192.168.1", "1.2.3.4.5", "0001.2.3.4", "", " 1.2.3.4", "1.2.3.4\n",
        "1.2.3.4:8080", "robot.local", std::string(5000, '1'), "１.2.3.4" };
    for (const auto& text : notAddresses)
        EXPECT_FALSE(RobotAddress::hasAddressForm(text)) << testing::PrintToString(text);
}
