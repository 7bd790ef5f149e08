#include "RobotTabController.h"

#include "RobotScanner.h"

#include "Common/RobotAddress.h"
#include "Common/ViewKit.h"
#include "Common/ZEL_Nivra.h"
#include "firmware/FirmwareUpdater.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraint.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Application.h"


namespace {

// The setup page a robot serves on its own access point.
constexpr const char* setupPageUrl = "http://192.168.4.1/";

const ui::Color setupGreen { 16, 47, 45 };

std::shared_ptr<ui::Label> makeLabel(std::string text, ui::Color color, ui::Font font)
{
    auto label = std::make_shared<ui::Label>(std::move(text));
    label->setTextColor(color);
    label->setFont(font);
    label->setNumberOfLines(0);
    return label;
}

// Spaces and tabs only: a pasted line break is kept and fails the pattern.
std::string trimmed(const std::string& text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}

RobotTabController::RobotTabController()
    : home_(std::make_shared<ui::ScrollView>())
    , stack_(std::make_shared<ui::StackView>())
    , status_(makeLabel("Điện thoại và robot cần dùng chung mạng WiFi.", ZEL_Nivra::muted, ui::Font::systemFont(14)))
    , robotList_(std::make_shared<ui::StackView>())
    , page_(std::make_shared<ui::View>())
    , pageTitle_(makeLabel("", ZEL_Nivra::text, ui::Font::boldSystemFont(14)))
{
}

RobotTabController::~RobotTabController() = default;

void RobotTabController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(ZEL_Nivra::bg);
    buildHome();
    buildPage();
    renderRobots();

    auto last = lastRobot();
    if (!last)
        return;
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    RobotScanner::probe(*last, [self, address = *last](bool online) {
        if (online)
            self->status_->setText("Robot " + address + " đang online — bấm vào robot để mở.");
    });
}

void RobotTabController::buildHome()
{
    auto& root = *view();
    home_->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack_->setTranslatesAutoresizingMaskIntoConstraints(false);
    stack_->setAxis(ui::LayoutAxis::Vertical);
    stack_->setSpacing(10);
    root.addSubview(home_);
    home_->addSubview(stack_);
    ui::Constraint::activate({
        home_->topAnchor().constraintEqualTo(root.safeAreaLayoutGuide().topAnchor()),
        home_->leadingAnchor().constraintEqualTo(root.leadingAnchor()),
        home_->trailingAnchor().constraintEqualTo(root.trailingAnchor()),
        home_->bottomAnchor().constraintEqualTo(root.safeAreaLayoutGuide().bottomAnchor()),
        stack_->topAnchor().constraintEqualTo(home_->contentLayoutGuide().topAnchor(), 22),
        stack_->bottomAnchor().constraintEqualTo(home_->contentLayoutGuide().bottomAnchor(), -22),
    });
    auto& frame = home_->frameLayoutGuide();
    ui::Constraint::activate(readableColumn(*stack_, frame.centerXAnchor(), frame.widthAnchor(), 18));

    auto heading = makeLabel("🤖  Thiết bị Robot", ZEL_Nivra::text, ui::Font::boldSystemFont(22));
    auto scan = makeButton("🔍  Tìm robot trong WiFi", ZEL_Nivra::accent, 52);
    auto manual = makeButton("⌨️  Nhập IP robot", ZEL_Nivra::card, 52);
    auto setup = makeButton("📶  Cài WiFi cho robot mới", setupGreen, 52);
    auto firmware = makeButton("⬆️  Nạp firmware cho robot (qua WiFi)", ZEL_Nivra::card, 52);
    scan->addTarget(this, &RobotTabController::scanTapped, ui::ControlEvent::TouchUpInside);
    manual->addTarget(this, &RobotTabController::manualTapped, ui::ControlEvent::TouchUpInside);
    setup->addTarget(this, &RobotTabController::setupTapped, ui::ControlEvent::TouchUpInside);
    firmware->addTarget(this, &RobotTabController::firmwareFromHome, ui::ControlEvent::TouchUpInside);
    auto found = makeLabel("Robot tìm thấy", ZEL_Nivra::muted, ui::Font::boldSystemFont(13));
    auto tip = makeLabel("Mẹo: robot mới hoặc vừa xoá WiFi sẽ phát mạng \"Zel-Nivra-xxxx\". Bấm \"Cài WiFi cho robot mới\" "
                         "để kết nối robot vào WiFi nhà bạn. Lần đầu iPhone hỏi quyền \"Mạng cục bộ\" — hãy bấm Cho phép.",
        ZEL_Nivra::muted, ui::Font::systemFont(12));

    stack_->addArrangedSubview(heading);
    stack_->addArrangedSubview(status_);
    stack_->setCustomSpacing(16, *status_);
    stack_->addArrangedSubview(scan);
    stack_->addArrangedSubview(manual);
    stack_->addArrangedSubview(setup);
    stack_->addArrangedSubview(firmware);
    stack_->setCustomSpacing(18, *firmware);
    stack_->addArrangedSubview(found);
    robotList_->setAxis(ui::LayoutAxis::Vertical);
    robotList_->setSpacing(10);
    stack_->addArrangedSubview(robotList_);
    stack_->setCustomSpacing(18, *robotList_);
    stack_->addArrangedSubview(tip);
}

void RobotTabController::scanTapped()
{
    if (scanning_)
        return;
    // Without its HTTP library every address would look silent: say which
    // library is missing rather than that no robot answered.
    if (auto reason = RobotScanner::unavailable()) {
        status_->setText(*reason);
        return;
    }
    auto prefix = RobotScanner::localPrefix();
    if (!prefix) {
        status_->setText("Điện thoại chưa kết nối WiFi.");
        return;
    }
    scanning_ = true;
    status_->setText("Đang tìm robot trong mạng " + *prefix + ".x ...");
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    RobotScanner::scan(*prefix, [self](std::vector<std::string> found) {
        self->scanning_ = false;
        if (found.empty()) {
            self->status_->setText("Không thấy robot. Kiểm tra robot đã bật và chung WiFi, hoặc bấm \"Nhập IP robot\". "
                                   "Nếu iPhone hỏi quyền Mạng cục bộ, bấm Cho phép rồi tìm lại.");
            return;
        }
        for (const auto& address : found)
            self->remember(address);
        self->status_->setText("Tìm thấy " + std::to_string(found.size()) + " robot.");
        if (found.size() == 1)
            self->openRobot(found.front());
    });
}

void RobotTabController::manualTapped()
{
    auto dialog = std::make_shared<ui::AlertController>("IP của robot",
        "IP hiện trên màn hình robot (hoặc hỏi robot: \"địa chỉ kết nối\").", ui::AlertStyle::Alert);
    dialog->addTextField([last = lastRobot()](ui::TextField& field) {
        field.setKeyboardType(ui::KeyboardType::DecimalPad);
        field.setPlaceholder("192.168.1.21");
        field.setText(last.value_or(""));
    });
    dialog->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    std::weak_ptr<ui::AlertController> weakDialog = dialog;
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    dialog->addAction(std::make_shared<ui::AlertAction>("Mở", ui::AlertActionStyle::Default, [self, weakDialog](ui::AlertAction&) {
        auto dialog = weakDialog.lock();
        bool hasText = dialog && !dialog->textFields().empty();
        self->openTypedAddress(hasText ? dialog->textFields().front()->text() : std::string());
    }));
    present(dialog, ui::Animated::Yes);
}

void RobotTabController::openTypedAddress(const std::string& typed)
{
    auto address = trimmed(typed);
    if (!RobotAddress::hasAddressForm(address)) {
        alert(*this, "IP không hợp lệ", address);
        return;
    }
    remember(address);
    openRobot(address);
}

void RobotTabController::setupTapped()
{
    auto dialog = std::make_shared<ui::AlertController>("Cài WiFi cho robot mới",
        "1. Mở Cài đặt → Wi-Fi, chọn mạng \"Zel-Nivra-xxxx\" do robot phát.\n"
        "2. Quay lại app, bấm \"Mở trang cài WiFi\".\n"
        "3. Chọn WiFi nhà bạn, nhập mật khẩu, lưu. Robot khởi động lại và vào mạng nhà.\n"
        "4. Kết nối iPhone lại WiFi nhà rồi bấm \"Tìm robot trong WiFi\".",
        ui::AlertStyle::Alert);
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    dialog->addAction(std::make_shared<ui::AlertAction>("Mở Cài đặt Wi-Fi", ui::AlertActionStyle::Default, [self](ui::AlertAction&) {
        ui::Application::shared().openURL(std::string(ui::Application::openSettingsURLString), [self](bool opened) {
            if (!opened)
                alert(*self, "Không mở được Cài đặt Wi-Fi",
                      "Không tìm thấy ứng dụng cài đặt mạng trên máy này. Hãy cài gnome-control-center "
                      "(hoặc network-manager-gnome), hoặc tự kết nối WiFi của robot bằng biểu tượng mạng của máy.");
        });
    }));
    dialog->addAction(std::make_shared<ui::AlertAction>("Mở trang cài WiFi", ui::AlertActionStyle::Default,
        [self](ui::AlertAction&) { self->openPage(setupPageUrl, "Cài WiFi robot"); }));
    dialog->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    present(dialog, ui::Animated::Yes);
}

void RobotTabController::firmwareFromHome()
{
    auto robots = knownRobots();
    if (robots.size() == 1) {
        startFirmware(robots.front());
        return;
    }
    if (robots.empty()) {
        alert(*this, "Chưa có robot", "Bấm \"Tìm robot trong WiFi\" trước.");
        return;
    }
    auto sheet = std::make_shared<ui::AlertController>("Nạp firmware cho robot nào?", std::nullopt, ui::AlertStyle::ActionSheet);
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    for (const auto& address : robots) {
        sheet->addAction(std::make_shared<ui::AlertAction>(address, ui::AlertActionStyle::Default,
            [self, address](ui::AlertAction&) { self->startFirmware(address); }));
    }
    sheet->addAction(std::make_shared<ui::AlertAction>("Huỷ", ui::AlertActionStyle::Cancel));
    if (auto* popover = sheet->popoverPresentationController()) {
        auto bounds = view()->bounds();
        popover->setSourceView(view());
        popover->setSourceRect(ui::Rect { bounds.midX(), bounds.midY(), 1, 1 });
    }
    present(sheet, ui::Animated::Yes);
}

bool RobotTabController::isUpdating() const
{
    return updater_ && updater_->isPastConfirmation();
}

void RobotTabController::startFirmware(const std::string& address)
{
    auto self = std::static_pointer_cast<RobotTabController>(shared_from_this());
    updater_ = std::make_shared<FirmwareUpdater>(std::weak_ptr<FirmwareUpdaterOwner>(self), address);
    updater_->start();
}
