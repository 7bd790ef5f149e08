#pragma once

// RobotTabController.cpp holds the whole robot tab, in three parts, in this
// order: the home screen (scan, typed address, Wi-Fi setup, firmware
// updates), the remembered robots and their buttons, and the page view laid
// over the home screen (a robot's control or setup page). The three share
// one root view, and every action of the list and of the page goes through
// the controller (it presents, opens pages and starts updates), so they are
// one class rather than parts that would each reach back into it.

#include "firmware/FirmwareUpdaterOwner.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class FirmwareUpdater;
class WebHost;

namespace ui {
class Button;
class GestureRecognizer;
class Label;
class ScrollView;
class StackView;
class View;
class WebView;
}

// The Robot tab. Its home screen finds robots on the Wi-Fi subnet, takes a
// typed address, walks a new robot through its Wi-Fi setup, lists the robots
// it remembers and starts firmware updates; its page view, laid over the home
// screen, shows one robot's control page (or a new robot's setup page).
//
// Made once at launch and kept for the process. Main queue only.
class RobotTabController final : public ui::ViewController, public FirmwareUpdaterOwner {
public:
    RobotTabController();
    ~RobotTabController() override;

    // The remembered robots' addresses, each once in the form RobotAddress
    // gives it, sorted as text.
    std::vector<std::string> knownRobots() const;
    // Adds the address (in the form RobotAddress gives it) to the remembered
    // robots, makes it the last robot and redraws the list. The list is
    // written back whole, so entries saved in another form are rewritten.
    void remember(const std::string& address);
    void renderRobots();

    // Starts a firmware update of that robot, replacing any earlier updater.
    void startFirmware(const std::string& address);
    // An update run is past its confirmation and not yet over.
    bool isUpdating() const;

    // The page view.
    void openPage(const std::string& url, const std::string& title);
    // Opens the control page of the robot at that address, in the form
    // RobotAddress gives it. An address that does not read fails at once
    // like a page that cannot be reached, and nothing is asked for it.
    void openRobot(const std::string& address);

    // FirmwareUpdaterOwner
    ui::ViewController& viewController() override { return *this; }
    bool isPageShowing() const override;
    void showHome() override;

    const std::optional<std::string>& currentRobot() const { return currentRobot_; }
    const std::shared_ptr<ui::Label>& status() const { return status_; }
    const std::shared_ptr<ui::StackView>& robotList() const { return robotList_; }
    const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
    bool isScanning() const { return scanning_; }

    void scanTapped();
    void showScanState(const std::string& text);
    void manualTapped();
    void setupTapped();
    void firmwareFromHome();
    void robotTapped(const std::string& address);
    void robotLongPressed(const std::string& address, ui::GestureRecognizer& recognizer);
    void reloadPage();
    void firmwareFromPage();

protected:
    void viewDidLoad() override;

private:
    // This screen as every callback it gives out holds it: weakly, as its
    // controls hold their target (addTarget).
    std::weak_ptr<RobotTabController> weakSelf();
    void buildHome();
    void buildPage();
    void forget(const std::string& address);
    // The robot last remembered or opened, as RobotAddress gives it.
    std::optional<std::string> lastRobot() const;
    void openTypedAddress(const std::string& typed);
    void showPageError(const std::string& error);
    void loadInPage(const std::string& url);

    std::shared_ptr<ui::ScrollView> home_;
    std::shared_ptr<ui::StackView> stack_;
    std::shared_ptr<ui::Label> status_;
    std::shared_ptr<ui::Button> scan_;
    std::shared_ptr<ui::StackView> robotList_;
    std::shared_ptr<ui::View> page_;
    std::shared_ptr<ui::Label> pageTitle_;
    std::shared_ptr<WebHost> host_;
    std::shared_ptr<ui::WebView> webView_;
    std::optional<std::string> currentRobot_;
    bool scanning_ = false;
    std::shared_ptr<FirmwareUpdater> updater_;
};
