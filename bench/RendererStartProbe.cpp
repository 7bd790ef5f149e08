// The floor under the app's start-up: the GTK renderer alone, showing one
// screen of native views (a heading, a status line, two action buttons and
// a tab-coloured bar) with no WebKit and no app behind it. Prints
// "first-frame rss-kib=N" at its first frame and runs until SIGTERM, as the
// app does with ZEL_REPORT_FIRST_FRAME=1. AppStartBench runs it beside the
// app; on its own it is of no use.
//
// With ZEL_PROBE_SCREEN=robot-home it shows every text of the Robot tab's
// home screen instead, each in the font the tab gives it, so that the Robot
// tab's start can be set beside GTK drawing the same texts.
#include "Common/Palette.h"
#include "Common/ViewKit.h"

#include "platform/gtk/GtkRenderer.h"
#include "platform/process/ProcessReader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::shared_ptr<ui::Label> makeText(const char* text, ui::Color color, ui::Font font)
{
    auto label = std::make_shared<ui::Label>(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(0);
    return label;
}

std::vector<std::shared_ptr<ui::View>> probeScreen()
{
    const char* screen = std::getenv("ZEL_PROBE_SCREEN");
    if (!screen || std::string(screen) != "robot-home") {
        auto heading = std::make_shared<ui::Label>("🤖  Thiết bị Robot");
        heading->setFont(ui::Font::boldSystemFont(22));
        heading->setTextColor(ZEL_Nivra::text);
        auto status = std::make_shared<ui::Label>("Điện thoại và robot cần dùng chung mạng WiFi.");
        status->setNumberOfLines(0);
        status->setTextColor(ZEL_Nivra::muted);
        return { heading, status, makeButton("🔍  Tìm robot trong WiFi", ZEL_Nivra::accent, 52),
            makeButton("⌨️  Nhập IP robot", ZEL_Nivra::card, 52) };
    }
    return { makeText("🤖  Thiết bị Robot", ZEL_Nivra::text, ui::Font::boldSystemFont(22)),
        makeText("Điện thoại và robot cần dùng chung mạng WiFi.", ZEL_Nivra::muted, ui::Font::systemFont(14)),
        makeButton("🔍  Tìm robot trong WiFi", ZEL_Nivra::accent, 52),
        makeButton("⌨️  Nhập IP robot", ZEL_Nivra::card, 52),
        makeButton("📶  Cài WiFi cho robot mới", ui::Color { 16, 47, 45 }, 52),
        makeButton("⬆️  Nạp firmware cho robot (qua WiFi)", ZEL_Nivra::card, 52),
        makeText("Robot tìm thấy", ZEL_Nivra::muted, ui::Font::boldSystemFont(13)),
        makeText("Chưa có robot nào.", ZEL_Nivra::muted, ui::Font::systemFont(13)),
        makeText("Mẹo: robot mới hoặc vừa xoá WiFi sẽ phát mạng \"Zel-Nivra-xxxx\". Bấm \"Cài WiFi cho robot mới\" "
                 "để kết nối robot vào WiFi nhà bạn. Lần đầu iPhone hỏi quyền \"Mạng cục bộ\" — hãy bấm Cho phép.",
            ZEL_Nivra::muted, ui::Font::systemFont(12)) };
}

class ProbeDelegate final : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(ui::Application&, const ui::LaunchOptions&) override
    {
        auto screen = std::make_shared<ui::ViewController>();
        auto& root = screen->view();
        root->setBackgroundColor(ZEL_Nivra::bg);
        auto stack = std::make_shared<ui::StackView>(probeScreen());
        stack->setAxis(ui::LayoutAxis::Vertical);
        stack->setSpacing(10);
        stack->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(stack);
        ui::Constraint::activate({
            stack->topAnchor().constraintEqualTo(root->topAnchor(), 22),
            stack->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 18),
            stack->trailingAnchor().constraintEqualTo(root->trailingAnchor(), -18),
        });
        window_ = std::make_shared<ui::Window>();
        window_->setRootViewController(screen);
        window_->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
        window_->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<ui::Window> window_;
};

}

int main(int argc, char** argv)
{
    gtkui::GtkRenderer::Options options;
    options.applicationId = "vn.zelnivra.StartProbe";
    auto renderer = std::make_unique<gtkui::GtkRenderer>(options);
    renderer->setFirstFrameHandler([](ui::Window&) {
        std::printf("first-frame rss-kib=%ld\n", platform::residentKiB());
        std::fflush(stdout);
    });
    ui::Application::shared().setRenderer(std::move(renderer));
    return ui::applicationMain(argc, argv, [] { return std::make_unique<ProbeDelegate>(); });
}
