#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Every text the user reads or hears, in the user's language, in one place:
// one namespace per screen or subsystem. Fixed texts are plain char arrays,
// so they stay readable while static objects are destroyed at exit (the
// firmware run may end then); texts built from values are functions taking
// the values, which the caller has already made fit to show. Pure; safe from
// any thread.
namespace AppTexts {

// Buttons every screen's dialogs share.
namespace actions {
inline constexpr char cancel[] = "Huỷ";
inline constexpr char open[] = "Mở";
inline constexpr char ok[] = "OK";
}

// The window's tabs and the question before quitting during an update.
namespace app {
inline constexpr char webTab[] = "Web";
inline constexpr char robotTab[] = "Robot";
inline constexpr char supportTab[] = "Hỗ trợ";
inline constexpr char quitDuringUpdateTitle[] = "Đang nạp firmware";
inline constexpr char quitDuringUpdateMessage[] = "Thoát lúc này sẽ làm hỏng lần nạp firmware đang chạy. Robot có thể phải nạp lại.";
inline constexpr char quitAnyway[] = "Vẫn thoát";
}

// The web tab's bar: its sites and its pills.
namespace tabs {
inline constexpr char websiteSite[] = "Website";
inline constexpr char serverSite[] = "ZEL Server";
inline constexpr char reloadPill[] = "⟳";
inline constexpr char backPill[] = "◀";
}

// What a hosted page may ask: another app, script dialogs, a popup's bar.
namespace web {
inline constexpr char closePopupPill[] = "✕  Đóng";
inline constexpr char openOtherAppTitle[] = "Mở ứng dụng khác?";
// source: the origin of the page or frame whose link it is; none when the
// engine cannot tell (the link may then be an embedded frame's).
std::string openOtherAppMessage(std::optional<std::string_view> source, std::string_view scheme);
inline constexpr char linkNotOpenedTitle[] = "Không mở được liên kết";
std::string noAppForLinkMessage(std::string_view scheme);
// The title of a page's alert, confirm or prompt: the page's host, so that
// it never passes for one of the app's own dialogs.
std::string pageSays(std::optional<std::string_view> host);
// Offered on a page's dialog that follows its last one closely: the page's
// dialogs are answered at once, unseen, until it loads again.
inline constexpr char blockPageDialogs[] = "Chặn hộp thoại của trang này";
// In place of a page whose web process ended (a crash, the system out of
// memory). It names no control: the support tab reloads by a pull, the
// others by ⟳.
inline constexpr char pageStopped[] = "Trang đã dừng đột ngột. Hãy tải lại trang.";
}

// The robot tab: its home screen, the robots found, a robot's page.
namespace robots {
inline constexpr char sameWifiHint[] = "Điện thoại và robot cần dùng chung mạng WiFi.";
std::string robotOnline(std::string_view address);
inline constexpr char heading[] = "🤖  Thiết bị Robot";
inline constexpr char scanButton[] = "🔍  Tìm robot trong WiFi";
inline constexpr char enterAddressButton[] = "⌨️  Nhập IP robot";
inline constexpr char setUpWifiButton[] = "📶  Cài WiFi cho robot mới";
inline constexpr char updateFirmwareButton[] = "⬆️  Nạp firmware cho robot (qua WiFi)";
inline constexpr char foundHeading[] = "Robot tìm thấy";
inline constexpr char newRobotTip[] = "Mẹo: robot mới hoặc vừa xoá WiFi sẽ phát mạng \"Zel-Nivra-xxxx\". Bấm \"Cài WiFi cho robot mới\" "
                                      "để kết nối robot vào WiFi nhà bạn. Lần đầu iPhone hỏi quyền \"Mạng cục bộ\" — hãy bấm Cho phép.";
inline constexpr char noWifi[] = "Điện thoại chưa kết nối WiFi.";
std::string scanning(std::string_view prefix);
inline constexpr char noRobotFound[] = "Không thấy robot. Kiểm tra robot đã bật và chung WiFi, hoặc bấm \"Nhập IP robot\". "
                                       "Nếu iPhone hỏi quyền Mạng cục bộ, bấm Cho phép rồi tìm lại.";
std::string robotsFound(std::size_t count);
inline constexpr char enterAddressTitle[] = "IP của robot";
inline constexpr char enterAddressMessage[] = "IP hiện trên màn hình robot (hoặc hỏi robot: \"địa chỉ kết nối\").";
inline constexpr char badAddressTitle[] = "IP không hợp lệ";
inline constexpr char setUpWifiTitle[] = "Cài WiFi cho robot mới";
inline constexpr char setUpWifiSteps[] = "1. Mở Cài đặt → Wi-Fi, chọn mạng \"Zel-Nivra-xxxx\" do robot phát.\n"
                                         "2. Quay lại app, bấm \"Mở trang cài WiFi\".\n"
                                         "3. Chọn WiFi nhà bạn, nhập mật khẩu, lưu. Robot khởi động lại và vào mạng nhà.\n"
                                         "4. Kết nối iPhone lại WiFi nhà rồi bấm \"Tìm robot trong WiFi\".";
inline constexpr char openWifiSettings[] = "Mở Cài đặt Wi-Fi";
inline constexpr char wifiSettingsNotOpenedTitle[] = "Không mở được Cài đặt Wi-Fi";
inline constexpr char wifiSettingsNotOpenedMessage[] = "Không tìm thấy ứng dụng cài đặt mạng trên máy này. Hãy cài gnome-control-center "
                                                       "(hoặc network-manager-gnome), hoặc tự kết nối WiFi của robot bằng biểu tượng mạng của máy.";
inline constexpr char openSetupPage[] = "Mở trang cài WiFi";
inline constexpr char setupPageTitle[] = "Cài WiFi robot";
inline constexpr char noRobotTitle[] = "Chưa có robot";
inline constexpr char noRobotMessage[] = "Bấm \"Tìm robot trong WiFi\" trước.";
inline constexpr char chooseRobotToUpdate[] = "Nạp firmware cho robot nào?";
inline constexpr char noRobotListed[] = "Chưa có robot nào.";
std::string robotButton(std::string_view address);
std::string robotSheetTitle(std::string_view address);
inline constexpr char updateFirmwareAction[] = "⬆️ Nạp firmware";
inline constexpr char forgetRobotAction[] = "Xoá khỏi danh sách";
inline constexpr char backToRobotsPill[] = "◀  Robot";
inline constexpr char updateFirmwarePill[] = "⬆️ FW";
inline constexpr char reloadPill[] = "⟳";
inline constexpr char robotNotOpenedTitle[] = "Không mở được robot";
std::string robotNotOpenedMessage(std::string_view error);
std::string robotPageTitle(std::string_view robot);
}

// The firmware run: its progress, questions, outcomes and failures.
namespace firmware {
// The final outcome's titles. Plain character arrays, not strings: a run's
// last step may still be on the session's queue while the process exits and
// destroys its static objects.
inline constexpr char failedTitle[] = "Không nạp được";
inline constexpr char doneTitle[] = "Nạp firmware";

std::string askingRobot(std::string_view ip);
std::string robotUnreachable(std::string_view ip, std::string_view reason);
std::string oldFirmware(std::string_view running);
std::string badProductLine(std::string_view line);
std::string checkingService(std::string_view host);
std::string manifestUnreadable(std::string_view reason);
inline constexpr char manifestUnsigned[] = "Firmware trên web chưa được ký cho app (thiếu sha256/sig trong version.json).";
std::string manifestUnsendable(std::string_view member, std::size_t maxCharacters);

inline constexpr char askingToPair[] = "Đang xin ghép đôi với robot...";
std::string pairingRefused(std::string_view reason);
inline constexpr char pairing[] = "Đang ghép đôi...";
std::string badPairingToken(std::size_t maxCharacters);
std::string pairingFailed(std::string_view reason);

std::string downloading(std::string_view version);
std::string strangeImageLink(std::string_view link);
std::string downloadFailed(std::string_view reason);
std::string downloadShort(std::size_t bytes);
// why: unopenedLibraryText of the library that hashes.
std::string hashUncheckable(std::string_view why);
std::string hashMismatch();
inline constexpr char sendingStarted[] = "Đang gửi firmware sang robot... 0%";
inline constexpr char pairAgain[] = "Robot yêu cầu ghép đôi lại. Bấm Nạp firmware lần nữa và nhập mã trên màn hình robot.";
std::string robotRefused(std::string_view reason);
std::string robotLostDuringUpload(std::string_view reason);
inline constexpr char restarting[] = "Nạp xong! Robot đang khởi động lại...";
std::string sentButNoAnswer(std::string_view version);
std::string robotRunsVersion(std::string_view version);

inline constexpr char notConnected[] = "không kết nối được";
inline constexpr char robotChecksSignature[] = "Robot đang kiểm tra chữ ký firmware...";
std::string uploading(int percent);
std::string downloadingPercent(int percent);

// The versions and the size, then a blank line before the hints.
std::string confirmationDetails(std::string_view line, std::string_view running, std::string_view offered, std::string_view size);
std::string kilobytes(std::int64_t count);
inline constexpr char reinstallHint[] = "Bạn có thể nạp lại để sửa lỗi phần mềm. ";
inline constexpr char duringUpdateHint[] = "Giữ robot cắm điện, để app mở và điện thoại gần robot trong lúc nạp (khoảng 1 phút). "
                                           "Nếu bản mới lỗi, robot tự quay về bản cũ.";
inline constexpr char alreadyLatestTitle[] = "Robot đã là bản mới nhất";
inline constexpr char newFirmwareTitle[] = "Có firmware mới";
inline constexpr char reinstall[] = "Nạp lại";
inline constexpr char installNow[] = "Nạp ngay";

inline constexpr char progressTitle[] = "Nạp firmware robot";
inline constexpr char pairingTitle[] = "Ghép đôi robot";
inline constexpr char pairingMessage[] = "Nhập mã 6 số đang hiện trên màn hình robot (chỉ cần làm 1 lần).";
inline constexpr char pairingPlaceholder[] = "6 số trên màn hình robot";
inline constexpr char confirm[] = "Xác nhận";
}

// What the desktop shows on the app's behalf: the list of keyboard
// shortcuts, the reason given for keeping the screen awake, and the question
// before a page gets the camera or the microphone.
namespace desktop {
inline constexpr char shortcutsTitle[] = "Phím tắt";
inline constexpr char windowGroup[] = "Cửa sổ";
inline constexpr char quitShortcut[] = "Thoát ứng dụng";
inline constexpr char closeWindowShortcut[] = "Đóng cửa sổ";
inline constexpr char closeDialogShortcut[] = "Đóng hộp thoại (Huỷ, hoặc OK khi chỉ có OK)";
inline constexpr char showShortcutsShortcut[] = "Hiện các phím tắt";
inline constexpr char tabsGroup[] = "Thẻ";
inline constexpr char selectTabShortcut[] = "Mở thẻ thứ 1, 2, 3";
inline constexpr char nextTabShortcut[] = "Thẻ tiếp theo";
inline constexpr char previousTabShortcut[] = "Thẻ trước";
inline constexpr char pageGroup[] = "Trong trang";
inline constexpr char openMenuShortcut[] = "Mở menu của nút đang chọn (như nhấn giữ)";
inline constexpr char reloadPageShortcut[] = "Tải lại trang web";

inline constexpr char keepAwakeReason[] = "Đang chạy một việc không được gián đoạn";

inline constexpr char captureTitle[] = "Quyền truy cập";
inline constexpr char allowCapture[] = "Cho phép";
inline constexpr char denyCapture[] = "Không cho phép";
inline constexpr char camera[] = "camera";
inline constexpr char microphone[] = "micrô";
inline constexpr char cameraAndMicrophone[] = "camera và micrô";
// devices: camera, microphone or cameraAndMicrophone.
std::string captureQuestion(std::string_view origin, std::string_view devices);
}

// Failures the platform names, worded; ErrorTexts picks among them.
namespace errors {
inline constexpr char timedOut[] = "Hết thời gian chờ phản hồi.";
inline constexpr char cannotConnect[] = "Không kết nối được tới máy chủ.";
inline constexpr char hostUnreachable[] = "Không có đường mạng tới máy chủ.";
inline constexpr char cannotFindHost[] = "Không tìm thấy máy chủ.";
inline constexpr char tlsFailure[] = "Không tạo được kết nối an toàn tới máy chủ.";
inline constexpr char requestCancelled[] = "Yêu cầu đã bị huỷ.";
inline constexpr char badUrl[] = "Địa chỉ không hợp lệ.";
inline constexpr char connectionLost[] = "Kết nối bị ngắt giữa chừng.";
inline constexpr char tooLarge[] = "Máy chủ gửi về nhiều dữ liệu hơn mức cho phép.";
inline constexpr char badHeader[] = "Yêu cầu có giá trị không gửi được (ký tự lạ hoặc quá dài).";
inline constexpr char networkLibraryMissing[] = "Không mở được thư viện mạng của máy.";
inline constexpr char unknownNetworkFailure[] = "Lỗi mạng không rõ nguyên nhân.";
// An answer whose status says it is no success, by its number.
std::string httpStatus(int status);
std::string libraryNotOpened(std::string_view library);
std::string libraryNotOpenedInside(std::string_view library);

inline constexpr char pageLoadCancelled[] = "Đã huỷ tải trang.";
inline constexpr char notConnectedToInternet[] = "Không có kết nối mạng.";
inline constexpr char untrustedCertificate[] = "Chứng chỉ bảo mật của trang không đáng tin cậy.";
inline constexpr char unsupportedUrl[] = "Địa chỉ này không mở được trong ứng dụng.";
inline constexpr char fileNotFound[] = "Không tìm thấy tệp.";
inline constexpr char stoppedByPolicy[] = "Không hiển thị được trang này.";
inline constexpr char webEngineMissing[] = "Không mở được trang: thiếu bộ hiển thị web của ứng dụng (zel-nivra-webkit.so).";
inline constexpr char pageNotLoaded[] = "Không tải được trang.";
}

}
