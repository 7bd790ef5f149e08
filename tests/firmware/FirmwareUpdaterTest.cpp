// Whole updates through the dialogs, against the robot and service
// simulators on loopback, driven as a user would: confirm, read the code off
// the robot, type it, read the final alert. What the run reports is read in
// FirmwareRunTest; these read what only the screen shows: the dialogs and
// their order, the bar, the idle timer, the robot's page closed, and nothing
// left on screen.

#include "FirmwareHarness.h"

#include "Common/AppSettings.h"
#include "Common/SettingsKeys.h"
#include "Common/ViewKit.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"

#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using fwtest::FirmwareHarness;
using fwtest::Outcome;

const std::string failed = "Không nạp được";
const std::string done = "Nạp firmware";
const std::string backOnNew = "✅ Robot đã chạy firmware 1.1.0.";
const std::string progressTitle = "Nạp firmware robot";

int percentOf(const std::string& message, const std::string& prefix)
{
    return std::atoi(message.c_str() + prefix.size());
}

class FirmwareUpdaterTest : public testing::Test {
protected:
    void SetUp() override { fwtest::expectTestSession(); }

    // What a run leaves: nothing on screen after the final alert's OK, the
    // screen free to lock, and nothing of the run holding the updater.
    void closeOutcomeAndExpectNothingLeft(FirmwareHarness& run)
    {
        ASSERT_TRUE(run.choose("OK"));
        run.settle();
        EXPECT_EQ(run.driver->topPresented(), nullptr);
        EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
        EXPECT_TRUE(run.runUntilReleased(run.updater)) << "the run still holds its updater";
    }

    FirmwareHarness h;
};

TEST_F(FirmwareUpdaterTest, AFirstUpdateShowsEachStepInOneDialogAtATimeAndClosesTheRobotsPage)
{
    ASSERT_TRUE(h.startRobot("version=1.0.0"));
    ASSERT_TRUE(h.startService());
    h.screen->pageShowing = true;
    h.startUpdate();

    auto question = h.waitForAlert("Có firmware mới");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(),
        "Dòng máy: zel-mini\nĐang chạy: 1.0.0\nBản trên web: 1.1.0  (512 KB)\n\n"
        "Giữ robot cắm điện, để app mở và điện thoại gần robot trong lúc nạp (khoảng 1 phút). "
        "Nếu bản mới lỗi, robot tự quay về bản cũ.");
    ASSERT_EQ(question->actions().size(), 2u);
    EXPECT_EQ(question->actions()[0]->title(), "Huỷ");
    EXPECT_EQ(question->actions()[1]->title(), "Nạp ngay");
    question.reset();
    ASSERT_TRUE(h.confirm());
    ASSERT_TRUE(h.pairAsUser());
    EXPECT_EQ(h.waitForOutcome(), (Outcome { done, backOnNew }));

    // Each step's text in the progress dialog, ending in two line breaks (the
    // bar's room); the bar hidden for the steps without a fraction, and at
    // the step's fraction for the others.
    std::vector<const fwtest::FirmwareRecorder::ProgressStep*> distinct;
    for (auto& step : h.recorder->progress) {
        EXPECT_TRUE(step.message.ends_with("\n\n")) << step.message;
        if (distinct.empty() || distinct.back()->message != step.message)
            distinct.push_back(&step);
    }
    const std::vector<std::string> withoutBar { "Đang hỏi robot ", "Đang kiểm tra firmware mới trên ", "Đang xin ghép đôi với robot...",
        "Đang ghép đôi...", "Nạp xong! Robot đang khởi động lại..." };
    const std::string downloading = "Đang tải firmware... ";
    std::size_t bars = 0;
    for (auto* step : distinct) {
        bool barless = std::ranges::any_of(withoutBar, [&](auto& prefix) { return step->message.starts_with(prefix); });
        EXPECT_EQ(step->barHidden, barless) << step->message;
        bars += !barless;
        if (step->message.starts_with(downloading)) {
            EXPECT_NEAR(step->progress, percentOf(step->message, downloading) / 100.0, 0.01) << step->message;
        } else if (step->message == "Robot đang kiểm tra chữ ký firmware...\n\n") {
            EXPECT_FLOAT_EQ(step->progress, 1.0f);
        }
    }
    EXPECT_GE(bars, 4u) << "the download's and the upload's steps move the bar";
    ASSERT_GE(distinct.size(), 2u);
    EXPECT_EQ(distinct.front()->message, "Đang hỏi robot " + h.address + "...\n\n");
    EXPECT_EQ(distinct.back()->message, "Nạp xong! Robot đang khởi động lại...\n\n");
    // Asking, pairing, and the code's result: three dialogs, each question
    // presented only once the dialog before it had gone.
    EXPECT_EQ(h.recorder->progressDialogs, 3);

    // Screen awake from the upload to the final alert, and free again after
    // every dismissal (before the confirmation, before the code, at the end).
    EXPECT_EQ(h.recorder->idleTimer, (std::vector<bool> { false, false, true, false }));
    auto& timeline = h.recorder->timeline;
    int sending = h.recorder->find("progress:Đang gửi firmware sang robot... 0%\n\n");
    int off = h.recorder->find("idle:off");
    int on = h.recorder->find("idle:on", static_cast<std::size_t>(off));
    ASSERT_GE(sending, 0);
    ASSERT_GT(off, sending);
    ASSERT_GT(on, off);
    EXPECT_EQ(h.recorder->find("progress:Nạp xong! Robot đang khởi động lại...\n\n", static_cast<std::size_t>(off)) < on, true);
    EXPECT_EQ(timeline.at(static_cast<std::size_t>(on) + 1), "dismiss:" + progressTitle);
    EXPECT_EQ(h.recorder->find("present:" + done, static_cast<std::size_t>(on)), on + 2);

    // The robot's page was closed once, when the upload began.
    EXPECT_EQ(h.screen->showHomeCalls, 1);
    closeOutcomeAndExpectNothingLeft(h);
}

// Once the image goes out the screen stays awake until the outcome, whichever
// it is; no robot page is showing, so none is closed.
TEST_F(FirmwareUpdaterTest, APairedRunKeepsTheScreenAwakeFromTheUploadToTheOutcomeOnly)
{
    struct Case {
        const char* name;
        std::string robotKeys;
        Outcome outcome;
    };
    const std::vector<Case> cases {
        { "the robot comes back", "", { done, backOnNew } },
        { "the robot refuses the image", ",fault=ota-refuse",
            { failed, "Robot từ chối firmware: Robot đang bận, chưa nhận firmware lúc này" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareHarness run;
        const std::string token = "tok-" + fwtest::freshRobotId();
        ASSERT_TRUE(run.startRobot("token=" + token + c.robotKeys));
        ASSERT_TRUE(run.startService());
        run.storeToken(token);
        run.startUpdate();
        ASSERT_TRUE(run.confirm());
        EXPECT_EQ(run.waitForOutcome(), c.outcome);
        EXPECT_LT(run.recorder->find("present:Ghép đôi robot"), 0);
        EXPECT_EQ(run.recorder->idleTimer, (std::vector<bool> { false, true, false }));
        EXPECT_EQ(run.screen->showHomeCalls, 0) << "no robot page was showing";
        closeOutcomeAndExpectNothingLeft(run);
    }
}

TEST_F(FirmwareUpdaterTest, HuyInEitherQuestionClosesItWithNothingLeft)
{
    for (const std::string question : { "Có firmware mới", "Ghép đôi robot" }) {
        SCOPED_TRACE(question);
        FirmwareHarness run;
        ASSERT_TRUE(run.startRobot());
        ASSERT_TRUE(run.startService());
        run.startUpdate();
        if (question == "Ghép đôi robot") {
            ASSERT_TRUE(run.confirm());
        }
        ASSERT_TRUE(run.waitForAlert(question));
        ASSERT_TRUE(run.choose("Huỷ"));
        run.settle();
        EXPECT_EQ(run.driver->topPresented(), nullptr);
        EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
        EXPECT_TRUE(run.runUntilReleased(run.updater)) << "the run let go of its updater";
        EXPECT_TRUE(run.serviceLines("DOWNLOAD").empty());
    }
}

TEST_F(FirmwareUpdaterTest, TheProgressDialogComesUpAboveWhatTheScreenAlreadyShows)
{
    h.address = test::freshLoopbackAddress();
    ASSERT_TRUE(h.startService());
    h.screen->setTitle("Robot");
    alert(*h.screen, "Chưa có robot", "x");
    h.settle();
    h.startUpdate();
    auto outcome = h.waitForOutcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->title, failed);
    using Presented = std::pair<std::string, std::string>;
    EXPECT_EQ(h.recorder->presentations, (std::vector<Presented> { { "Robot", "Chưa có robot" },
                                             { "Chưa có robot", progressTitle }, { "Chưa có robot", failed } }));
    auto alerts = h.driver->visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]->title(), "Chưa có robot") << "the earlier alert stays below";
    // A run that ends before the question lets the screen lock once, as its
    // dialog goes; its OK leaves what was there before.
    EXPECT_EQ(h.recorder->idleTimer, std::vector<bool> { false });
    ASSERT_TRUE(h.choose("OK"));
    h.settle();
    ASSERT_EQ(h.driver->visibleAlerts().size(), 1u);
    EXPECT_EQ(h.driver->visibleAlerts()[0]->title(), "Chưa có robot");
    EXPECT_TRUE(h.runUntilReleased(h.updater));
}

TEST_F(FirmwareUpdaterTest, WithTheScreenGoneNothingIsShownAndTheRunLetsGo)
{
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    auto screen = std::make_shared<fwtest::TestScreen>();
    screen->view();
    auto updater = std::make_shared<FirmwareUpdater>(std::weak_ptr<FirmwareUpdaterOwner>(screen), h.address, h.settings());
    std::weak_ptr<FirmwareUpdater> weak = updater;
    updater->start();
    screen.reset();
    updater.reset();
    // The run reads the manifest, finds no screen to ask on, and ends.
    ASSERT_TRUE(h.runUntilSeenAcrossThreads([&] { return weak.expired(); }, 30s));
    EXPECT_EQ(h.waitForServiceLines("MANIFEST", 1).size(), 1u);
    EXPECT_TRUE(h.robotLines("PAIR").empty());
    EXPECT_LT(h.recorder->find("present:" + progressTitle), 0);
}

// The token is a credential: the keyring alone keeps it.
TEST_F(FirmwareUpdaterTest, TheTokenNeverAppearsInOutputScreensOrFiles)
{
    ZEL_Nivra::defaults().setText(SettingsKeys::lastRobot, "192.168.1.21");
    ASSERT_TRUE(ZEL_Nivra::defaults().flush()) << "the app's settings file exists";
    ASSERT_TRUE(h.startRobot());
    ASSERT_TRUE(h.startService());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    h.startUpdate();
    bool ran = h.confirm() && h.pairAsUser() && h.waitForOutcome().has_value();
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran);
    auto token = h.storedToken();
    ASSERT_TRUE(token);
    ASSERT_GE(token->size(), 16u);

    EXPECT_EQ(out.find(*token), std::string::npos) << "the token was printed on stdout";
    EXPECT_EQ(err.find(*token), std::string::npos) << "the token was printed on stderr";
    for (auto& event : h.recorder->timeline)
        EXPECT_EQ(event.find(*token), std::string::npos) << "the token was shown";
    auto message = h.driver->topAlert()->message().value_or("");
    EXPECT_EQ(message.find(*token), std::string::npos);

    std::vector<std::filesystem::path> folders { ZEL_Nivra::defaults().file().parent_path() };
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME" }) {
        // Only throwaway folders are searched, never a developer's own home.
        if (const char* value = std::getenv(variable); value && std::string_view(value).starts_with("/tmp/"))
            folders.emplace_back(value);
    }
    std::size_t files = 0;
    for (auto& folder : folders) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file() || it->file_size() > (16u << 20))
                continue;
            std::ifstream file(it->path(), std::ios::binary);
            std::stringstream contents;
            contents << file.rdbuf();
            ++files;
            EXPECT_EQ(contents.str().find(*token), std::string::npos) << "the token is in the clear in " << it->path();
        }
    }
    EXPECT_GE(files, 1u) << "the settings file at least was searched";
}

}
