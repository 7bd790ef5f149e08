// Pairing: one token per robot, issued by the robot against the six-digit
// code on its screen and kept in the secure store.

#include "FirmwareUpdater.h"

#include "FirmwareRules.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/json/JsonReader.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"

namespace {

// Spaces and tabs only: the robot alone judges what else the code holds.
std::string trimmedCode(std::string_view text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}

std::optional<std::string> FirmwareUpdater::storedToken(const Json& info)
{
    auto key = FirmwareRules::tokenKey(info, ip_);
    if (!key)
        return std::nullopt;
    // A keyring that cannot be asked counts as no token: the user pairs.
    auto stored = tokens_.get(*key);
    if (!stored.ok() || !stored.value())
        return std::nullopt;
    // One that could never be sent would fail every run the same way, before
    // the robot could refuse it: it is forgotten, and the user pairs again.
    if (!platform::HttpRequest::isHeaderValue(*stored.value())) {
        (void)tokens_.remove(*key);
        return std::nullopt;
    }
    return *stored.value();
}

void FirmwareUpdater::ensurePaired(Json info, Json entry)
{
    ASSERT_MAIN_QUEUE();
    // The keyring is asked on the session's thread: a locked one may prompt
    // for as long as the user takes, and the window goes on drawing
    // meanwhile. No request of the run is under way, so nothing waits for it.
    session().queue().async([self = shared_from_this(), info = std::move(info), entry = std::move(entry)]() mutable {
        auto stored = self->storedToken(info);
        platform::MainQueue::shared().async(
            [self, info = std::move(info), entry = std::move(entry), stored = std::move(stored)]() mutable {
                self->pairUnlessPaired(std::move(info), std::move(entry), std::move(stored));
            });
    });
}

void FirmwareUpdater::pairUnlessPaired(Json info, Json entry, std::optional<std::string> stored)
{
    ASSERT_MAIN_QUEUE();
    if (stored && platform::booleanMember(info, "paired") == true)
        return download(std::move(info), std::move(entry), std::move(*stored));

    // A token kept here while the robot says it is not paired stays until a
    // new pairing replaces it.
    showProgress("Đang xin ghép đôi với robot...", std::nullopt);
    post(robotUrl("/api/pair/start"), Json::object(),
        [self = shared_from_this(), info = std::move(info), entry = std::move(entry)](PostAnswer answer) mutable {
            if (!answer.isOk())
                return self->finish(failedTitle, "Robot không nhận yêu cầu ghép đôi: " + answer.reason());
            self->dismissProgress([self, info = std::move(info), entry = std::move(entry)]() mutable {
                self->askPin(std::move(info), std::move(entry));
            });
        });
}

void FirmwareUpdater::askPin(Json info, Json entry)
{
    ASSERT_MAIN_QUEUE();
    auto dialog = std::make_shared<ui::AlertController>("Ghép đôi robot",
        "Nhập mã 6 số đang hiện trên màn hình robot (chỉ cần làm 1 lần).", ui::AlertStyle::Alert);
    dialog->addTextField([](ui::TextField& field) {
        field.setKeyboardType(ui::KeyboardType::NumberPad);
        field.setPlaceholder("6 số trên màn hình robot");
        field.setTextAlignment(ui::TextAlignment::Center);
        field.setFont(ui::Font::boldSystemFont(22));
    });
    // The handler runs after the dialog has gone, so it keeps the field
    // itself; the field does not own the dialog, so nothing keeps the other
    // alive in a circle.
    std::shared_ptr<ui::TextField> field = dialog->textFields().front();
    auto self = shared_from_this();
    // Cancelling ends the run: the robot hears nothing more of this pairing.
    dialog->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel,
        [self](ui::AlertAction&) { self->endRun(); }));
    dialog->addAction(std::make_shared<ui::AlertAction>("Xác nhận", ui::AlertActionStyle::Default,
        [self, field, info = std::move(info), entry = std::move(entry)](ui::AlertAction&) {
            self->sendPin(info, entry, trimmedCode(field->text()));
        }));
    present(std::move(dialog));
}

void FirmwareUpdater::sendPin(Json info, Json entry, std::string code)
{
    ASSERT_MAIN_QUEUE();
    showProgress("Đang ghép đôi...", std::nullopt);
    post(robotUrl("/api/pair/confirm"), Json::object({ { "pin", std::move(code) } }),
        [self = shared_from_this(), info = std::move(info), entry = std::move(entry)](PostAnswer answer) mutable {
            if (answer.isOk()) {
                auto reply = platform::parseObject(answer.body);
                if (auto token = reply ? platform::textMember(*reply, "token") : std::nullopt) {
                    if (!platform::HttpRequest::isHeaderValue(*token)) {
                        return self->finish(failedTitle, "Ghép đôi thất bại: robot gửi về token không hợp lệ "
                                "(chỉ được gồm ký tự ASCII in được, tối đa "
                                + std::to_string(platform::HttpRequest::maxHeaderValueBytes) + " ký tự).");
                    }
                    // A keyring that cannot keep it costs the user a pairing
                    // next time; this run goes on with the token it holds.
                    if (auto key = FirmwareRules::tokenKey(info, self->ip_))
                        (void)self->tokens_.set(*key, *token);
                    // The "Đang ghép đôi..." dialog stays up; the download
                    // replaces its text.
                    return self->download(std::move(info), std::move(entry), std::move(*token));
                }
            }
            self->finish(failedTitle, "Ghép đôi thất bại: " + answer.reason());
        });
}
