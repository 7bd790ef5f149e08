/*
 * Answers the HTTP API of one simulated robot and misbehaves where its profile asks for a fault.
 * handle() picks an answer by path and method. Pairing runs in order: startPairing() sets
 * pendingCode_, confirmPairing() trades it for token_, and acceptFirmware() demands that token
 * before it checks an image. An accepted image only fills nextVersion_; the reported version
 * changes later, in finishRestart(). mutex_ guards this changing state, since requests may come
 * from several threads.
 */
#include "Robot.h"

#include "Encoding.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace sim {

namespace {

using Json = nlohmann::ordered_json;

ApiReply jsonReply(int status, const Json& body)
{
    ApiReply reply;
    reply.status = status;
    reply.body = body.dump();
    return reply;
}

std::string upperCase(std::string text)
{
    // toupper() is undefined for negative values, so each byte passes through as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

}

// The key and the printer are held by reference and must outlive the robot. The token is read from
// the member profile_, because the parameter has been moved from by then; this works because
// profile_ is declared before token_.
Robot::Robot(
    RobotProfile profile, int apiPort, const Ed25519Key& trustedKey, LinePrinter& printer, std::string stateDir)
    : apiPort_(apiPort)
    , trustedKey_(trustedKey)
    , printer_(printer)
    , stateDir_(std::move(stateDir))
    , profile_(std::move(profile))
    , token_(profile_.token)
{
}

std::string Robot::id() const
{
    std::lock_guard lock(mutex_);
    return profile_.id.value_or(profile_.address);
}

std::string Robot::version() const
{
    std::lock_guard lock(mutex_);
    return profile_.version.value_or("");
}

std::string Robot::summary() const
{
    // A member the profile leaves out shows as "-", the same sign that leaves it out on the
    // command line.
    std::lock_guard lock(mutex_);
    return "id=" + profile_.id.value_or("-") + " version=" + profile_.version.value_or("-") + " channel="
        + profile_.channel.value_or("-") + " paired=" + (token_.empty() ? "false" : "true");
}

ApiReply Robot::handle(const ApiRequest& request)
{
    bool read = request.method == "GET" || request.method == "HEAD";
    // Answered ahead of the web-ota test, so a robot with old firmware still replies to "/ping".
    if (request.path == "/ping")
        return read ? ping() : refusal(405, "Chỉ hỗ trợ GET");

    // The path is judged before the method: a GET to an unknown path gets 404, and a GET to
    // "/api/ota" gets 405.
    bool api = request.path == "/api/pair/start" || request.path == "/api/pair/confirm" || request.path == "/api/ota";
    // Firmware from before app updates knows none of the pairing and update paths.
    if (!api || profile_.webOta != 1)
        return refusal(404, "Không có trang này");
    if (request.method != "POST")
        return refusal(405, "Chỉ hỗ trợ POST");
    if (request.path == "/api/pair/start")
        return startPairing();
    if (request.path == "/api/pair/confirm")
        return confirmPairing(request);
    return acceptFirmware(request);
}

std::optional<ApiReply> Robot::answerBeforeBody(const ApiRequest& request) const
{
    if (request.method == "POST" && request.path == "/api/ota" && has(RobotFault::OtaRedirect))
        return redirect(jsonReply(307, Json { { "status", "moved" } }), request.path);
    return std::nullopt;
}

// Takes no lock, because startPairing() and others call it with mutex_ held and std::mutex cannot
// be locked twice by one thread. It reads only errorSize, which stays as constructed.
ApiReply Robot::refusal(int status, const std::string& text) const
{
    // One word of plain letters, so that its size in bytes is the size asked for.
    std::string shown = profile_.errorSize > 0 ? std::string(profile_.errorSize, 'x') : text;
    return jsonReply(status, Json { { "error", shown } });
}

// Keeps the body and delivery of the reply it is given and replaces just the status and Location.
// Like refusal(), it runs under the caller's lock in ping() and must not take mutex_ itself.
ApiReply Robot::redirect(ApiReply reply, const std::string& path) const
{
    reply.status = 307;
    reply.location = "http://" + profile_.redirectTo + ":" + std::to_string(apiPort_) + path;
    printer_.print("REDIRECT " + profile_.address + " " + path);
    return reply;
}

ApiReply Robot::ping() const
{
    std::lock_guard lock(mutex_);
    // This fault wins over the other "/ping" faults, as the reply leaves here with no body for
    // them to change.
    if (has(RobotFault::Status204)) {
        ApiReply reply;
        reply.status = 204;
        return reply;
    }

    Json body;
    if (!has(RobotFault::NoMarker))
        body["kind"] = has(RobotFault::MarkerCase) ? upperCase(profile_.marker) : profile_.marker;
    if (profile_.id)
        body["id"] = *profile_.id;
    body["name"] = profile_.name;
    body["model"] = profile_.model;
    if (profile_.version)
        body["version"] = *profile_.version;
    if (profile_.channel)
        body["channel"] = *profile_.channel;
    body["web_ota"] = profile_.webOta;
    body["paired"] = !token_.empty();

    ApiReply reply = jsonReply(has(RobotFault::Status404) ? 404 : 200, body);
    // The bytes go into the finished text because dump() throws on invalid UTF-8. Position size()
    // - 1 is just before the closing brace, so the note becomes the last member.
    if (has(RobotFault::NotUtf8)) {
        // The marker is all there, but a stray Latin-1 byte breaks UTF-8, as
        // firmware that copies raw bytes into its reply would.
        reply.body.insert(reply.body.size() - 1, ",\"note\":\"caf\xe9 \xff\xfe\"");
        reply.contentType = "application/json; charset=iso-8859-1";
    }
    // One delivery applies at a time: endless goes before trickle, and trickle before the huge
    // length.
    if (has(RobotFault::PingEndless))
        reply.delivery = Delivery::Endless;
    else if (has(RobotFault::PingTrickle))
        reply.delivery = Delivery::Trickle;
    else if (has(RobotFault::PingHugeLength))
        reply.delivery = Delivery::HeldOpen;
    if (has(RobotFault::PingRedirect))
        return redirect(std::move(reply), "/ping");
    return reply;
}

ApiReply Robot::startPairing()
{
    std::lock_guard lock(mutex_);
    if (has(RobotFault::PairRefuse)) {
        printer_.print("PAIR-REFUSED " + profile_.address);
        return refusal(403, "Robot đang tắt chế độ ghép đôi. Bấm nút trên đầu robot rồi thử lại.");
    }
    // A new code replaces one still waiting, so just the latest can be confirmed. token_ is
    // untouched, and an existing pairing holds until the new one is confirmed.
    pendingCode_ = randomDigits(6);
    // The inner block closes the file before the PAIR line is printed, so whoever waits for that
    // line can read the whole code.
    if (!stateDir_.empty()) {
        std::ofstream file(stateDir_ + "/pair-" + profile_.address, std::ios::trunc);
        file << pendingCode_ << "\n";
    }
    printer_.print("PAIR " + profile_.address + " " + pendingCode_);
    return spoilt(jsonReply(200, Json { { "status", "showing_code" }, { "digits", 6 } }), RobotFault::PairStartTrickle,
        RobotFault::PairStartCut, RobotFault::PairStartHuge);
}

ApiReply Robot::confirmPairing(const ApiRequest& request)
{
    // With exceptions off, malformed JSON gives a discarded value, which is_object() turns down.
    // The pin must be a string: as a number, "012345" would lose its leading zero.
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("pin") || !body["pin"].is_string())
        return refusal(400, "Thiếu mã ghép đôi");
    std::string pin = body["pin"].get<std::string>();

    std::lock_guard lock(mutex_);
    // Without this test an empty pin would equal the empty pendingCode_ and pair the robot.
    if (pendingCode_.empty())
        return refusal(403, "Robot chưa hiện mã ghép đôi");
    // A wrong pin leaves the code waiting, so the next try needs no new start.
    if (pin != pendingCode_) {
        printer_.print("PAIR-WRONG " + profile_.address);
        return refusal(403, "Mã ghép đôi không đúng");
    }
    // A new pairing replaces the previous one, whose token stops working.
    pendingCode_.clear();
    token_ = newToken();
    printer_.print("PAIRED " + profile_.address);
    return spoilt(jsonReply(200, Json { { "token", token_ } }), RobotFault::PairConfirmTrickle, RobotFault::PairConfirmCut,
        RobotFault::PairConfirmHuge);
}

ApiReply Robot::spoilt(ApiReply reply, RobotFault trickle, RobotFault cut, RobotFault huge) const
{
    // Padding comes first, so a huge body can also be trickled or cut. The pad alone is 256 * 1024
    // = 262144 letters.
    if (has(huge)) {
        Json body = Json::parse(reply.body);
        body["pad"] = std::string(256 * 1024, 'x');
        reply.body = body.dump();
    }
    if (has(trickle))
        reply.delivery = Delivery::Trickle;
    else if (has(cut))
        reply.delivery = Delivery::Cut;
    return reply;
}

ApiReply Robot::acceptFirmware(const ApiRequest& request)
{
    std::lock_guard lock(mutex_);
    std::string token = request.header("x-zel-token");
    // An unpaired robot has an empty token_, which an empty header value would match, so that case
    // is refused first.
    if (token_.empty() || token != token_) {
        printer_.print("OTA " + profile_.address + " rejected token");
        return refusal(401, "Robot chưa ghép đôi với điện thoại này");
    }
    if (has(RobotFault::OtaRefuse)) {
        printer_.print("OTA " + profile_.address + " rejected refused");
        return refusal(403, "Robot đang bận, chưa nhận firmware lúc này");
    }
    if (request.body.empty()) {
        printer_.print("OTA " + profile_.address + " rejected empty");
        return refusal(400, "Không nhận được firmware");
    }
    // Tested before the signature, so an upload damaged on the way is answered with 400 as a
    // transfer error and not with 403 as a bad signature.
    if (request.header("x-zel-sha256") != sha256Hex(request.body)) {
        printer_.print("OTA " + profile_.address + " rejected sha256");
        return refusal(400, "Firmware bị lỗi khi truyền (sai SHA-256)");
    }
    if (!trustedKey_.verify(request.body, request.header("x-zel-sig"))) {
        printer_.print("OTA " + profile_.address + " rejected signature");
        return refusal(403, "Chữ ký firmware không hợp lệ");
    }

    // The version comes from the update's header; without one the robot has
    // no version text to report after the restart.
    auto version = request.headers.find("x-zel-version");
    // An empty string still counts as an accepted update; nullopt means that none is waiting.
    nextVersion_ = version == request.headers.end() ? std::string() : version->second;
    printer_.print("OTA " + profile_.address + " accepted bytes=" + std::to_string(request.body.size())
        + " version=" + *nextVersion_);
    ApiReply reply = jsonReply(200, Json { { "status", "restarting" }, { "version", *nextVersion_ } });
    reply.restart = true;
    // The restart comes only once the whole answer is out.
    if (has(RobotFault::OtaTrickle))
        reply.delivery = Delivery::Trickle;
    return reply;
}

// 64 hexadecimal digits, unless a fault makes it a token that no header
// field can carry. The robot keeps exactly what it hands out.
std::string Robot::newToken() const
{
    std::string token = randomHex(32);
    if (has(RobotFault::TokenCrlf))
        return token + "\r\nX-Injected: 1";
    // The count form of insert() is needed, as a "\0" literal would be read as empty text. The
    // character lands after 32 of the 64 digits.
    if (has(RobotFault::TokenNul))
        return token.insert(token.size() / 2, 1, '\0');
    if (has(RobotFault::TokenControl))
        return token.insert(token.size() / 2, 1, '\a');
    if (has(RobotFault::TokenHuge))
        return randomHex(4096);
    return token;
}

bool Robot::finishRestart()
{
    std::lock_guard lock(mutex_);
    if (has(RobotFault::BootNever)) {
        printer_.print("GONE " + profile_.address);
        return false;
    }
    // A robot whose new firmware fails to start falls back to the old one.
    if (nextVersion_ && !has(RobotFault::BootOld))
        profile_.version = *nextVersion_;
    // Cleared also when boot-old ignored it, so a later restart cannot apply this version. token_
    // is kept, and the pairing outlives the restart.
    nextVersion_.reset();
    printer_.print("RESTARTED " + profile_.address + " version=" + profile_.version.value_or(""));
    return true;
}

}
