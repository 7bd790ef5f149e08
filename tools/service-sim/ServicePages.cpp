/*
 * Produces complete HTML documents for the simulated web sites as strings, with style and scripts
 * inline, so showing a page needs no further requests to the service. Each public method passes a
 * title, a pair of colours and a body to page(), which adds the shared head and style sheet. The
 * external host is the only state and is not changed after construction, so the const methods can
 * run on several server threads at once. The server registers the paths these pages link to, so a
 * path changed here must change in its routes too.
 */
#include "ServicePages.h"

namespace sim {

namespace {

// Shared by all pages. It reads --accent and --accent-dim but does not set them: page() defines
// both just before this text, and without them headers, tags and buttons would lose their colour.
constexpr const char* baseStyle = R"(
:root{color-scheme:dark}
*{box-sizing:border-box}
body{margin:0;font-family:system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans",sans-serif;background:#0d0f14;color:#e9ecf2;line-height:1.5}
header{padding:28px 22px 18px;background:linear-gradient(160deg,var(--accent-dim),#0d0f14 70%)}
header .tag{display:inline-block;font-size:12px;letter-spacing:.08em;text-transform:uppercase;color:var(--accent);border:1px solid var(--accent);border-radius:999px;padding:2px 10px}
h1{font-size:26px;margin:10px 0 4px}
h2{font-size:17px;margin:0 0 6px}
p{margin:0 0 8px;color:#aab2c3}
main{padding:0 22px 28px;max-width:720px;margin:0 auto}
.card{background:#151922;border:1px solid #232938;border-radius:16px;padding:16px;margin-top:14px}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(150px,1fr));gap:12px}
.stat b{display:block;font-size:22px;color:#fff}
.stat span{font-size:13px;color:#8a93a6}
a.button,button{display:inline-block;margin:6px 8px 0 0;padding:10px 14px;border-radius:12px;border:0;font-size:15px;text-decoration:none;color:#fff;background:var(--accent)}
a.button.alt,button.alt{background:#232938;color:#e9ecf2}
ul{margin:0;padding-left:20px;color:#aab2c3}
.ok{color:#4ade80}.warn{color:#fbbf24}
.bubble{background:#1d2330;border-radius:14px;padding:10px 12px;margin:8px 0;max-width:85%}
.bubble.me{background:var(--accent);color:#fff;margin-left:auto}
footer{padding:18px 22px;color:#5d6579;font-size:13px;text-align:center}
)";

// Wraps a body in the common document. Title and body are inserted as markup without conversion,
// so callers pass text that is already valid HTML, and the colours must be valid CSS values.
std::string page(const std::string& title, const std::string& accent, const std::string& accentDim, const std::string& body)
{
    // The charset matches the UTF-8 Vietnamese text in the literals, so this source must be saved
    // as UTF-8. The colour rule comes before the shared style, whose own :root rule sets only
    // color-scheme and leaves the two variables alone.
    return "<!doctype html><html lang=\"vi\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>"
        + title + "</title><style>:root{--accent:" + accent + ";--accent-dim:" + accentDim + "}" + baseStyle
        + "</style></head><body>" + body + "</body></html>";
}

// Pairs of a bright accent and a dark shade for the header gradient. Each site has its own pair,
// which makes it visible at a glance which one a web view is showing.
constexpr const char* siteAccent = "#3b82f6";
constexpr const char* siteDim = "#12264a";
constexpr const char* supportAccent = "#14b8a6";
constexpr const char* supportDim = "#0c3330";
constexpr const char* consoleAccent = "#f59e0b";
constexpr const char* consoleDim = "#3a2a0b";
constexpr const char* assistantAccent = "#a855f7";
constexpr const char* assistantDim = "#2c1747";

// Uses the tel: scheme, which a web view hands on or handles apart from ordinary page loads. Pages
// wrap it in std::string before joining, because C++ cannot add a literal to a character pointer.
constexpr const char* phoneLink = "<a class=\"button alt\" href=\"tel:+84000000000\">Gọi tổng đài</a>";

}

ServicePages::ServicePages(std::string externalHost)
    : externalHost_(std::move(externalHost))
{
}

std::string ServicePages::externalLink(const std::string& path, const std::string& text) const
{
    return "<a class=\"button alt\" href=\"https://" + externalHost_ + path + "\">" + text + "</a>";
}

// The site's start page. Its product link is relative to the root, so it stays on whatever address
// and port the site was bound to. The server calls this once, while adding routes, and serves the
// stored text from then on.
std::string ServicePages::website() const
{
    return page("Zel Nivra", siteAccent, siteDim,
        "<header><span class=\"tag\">Website</span><h1>Robot Zel Nivra</h1>"
        "<p>Người bạn nhỏ biết nghe lời, sống cùng WiFi nhà bạn.</p></header><main>"
        "<div class=\"card\"><h2>Nói là làm</h2><p>Gọi “Nivra ơi”, robot bật đèn, kể chuyện, nhắc lịch và "
        "điều khiển đồ điện trong nhà.</p><a class=\"button\" href=\"/san-pham\">Xem sản phẩm</a></div>"
        "<div class=\"card grid\"><div class=\"stat\"><b>3</b><span>dòng robot</span></div>"
        "<div class=\"stat\"><b>1 phút</b><span>nạp firmware qua WiFi</span></div>"
        "<div class=\"stat\"><b>24/7</b><span>hỗ trợ</span></div></div>"
        "<div class=\"card\"><h2>Liên hệ</h2><p>Cần tư vấn? Gọi hoặc nhắn cho chúng tôi.</p>"
        + std::string(phoneLink) + externalLink("/abc", "Nhắn tin tư vấn")
        + "</div></main><footer>© Zel Nivra</footer>");
}

// Besides the product cards, this page exercises what an embedding web view must handle itself: a
// window opened by script, a link with target _blank, and the alert, confirm and prompt dialogs.
// Confirm and prompt write their outcome into the "result" paragraph, so that id must stay the
// same in all three places. Prompt returns null on cancel but an empty string for an empty answer,
// hence the comparison with null. The answer is set through textContent, so typed markup shows as
// plain text.
std::string ServicePages::productPage() const
{
    return page("Sản phẩm · Zel Nivra", siteAccent, siteDim,
        "<header><span class=\"tag\">Sản phẩm</span><h1>Các dòng robot</h1></header><main>"
        "<div class=\"card\"><h2>Zel Mini</h2><p>Nhỏ gọn, màn hình tròn 1,3 inch, loa 3 W.</p></div>"
        "<div class=\"card\"><h2>Zel Home</h2><p>Trung tâm nhà thông minh, micro xa 5 m.</p></div>"
        "<div class=\"card\"><h2>Thử trình duyệt</h2><p id=\"result\">Chưa thử.</p>"
        "<button onclick=\"window.open('/popup','_blank')\">Mở cửa sổ mới</button>"
        "<a class=\"button alt\" href=\"/popup\" target=\"_blank\">Liên kết cửa sổ mới</a>"
        "<button class=\"alt\" onclick=\"alert('Xin chào từ Zel Nivra')\">Thông báo</button>"
        "<button class=\"alt\" onclick=\"document.getElementById('result').textContent="
        "confirm('Bạn đồng ý?')?'Đã đồng ý':'Đã huỷ'\">Xác nhận</button>"
        "<button class=\"alt\" onclick=\"var n=prompt('Tên robot của bạn?','Nivra');"
        "document.getElementById('result').textContent=n===null?'Đã huỷ':'Tên: '+n\">Hỏi tên</button></div>"
        "<p><a class=\"button alt\" href=\"/\">Về trang chủ</a>" + std::string(phoneLink) + "</p></main>");
}

// The target of both new-window controls on the product page. Its button calls window.close(),
// which browsers may ignore in a tab that the user opened directly, so it is best tried from
// there.
std::string ServicePages::popupPage() const
{
    return page("Cửa sổ mới · Zel Nivra", siteAccent, siteDim,
        "<header><span class=\"tag\">Cửa sổ mới</span><h1>Khuyến mãi tháng này</h1></header><main>"
        "<div class=\"card\"><p>Giảm 10% phụ kiện sạc không dây.</p>"
        "<button onclick=\"window.close()\">Đóng cửa sổ</button></div></main>");
}

// Served at "/app/", with the trailing slash. The guide link carries embed=support in its query,
// but the route is chosen by path alone, so the same page comes back with or without it.
std::string ServicePages::supportPage() const
{
    return page("Hỗ trợ · Zel Nivra", supportAccent, supportDim,
        "<header><span class=\"tag\">Hỗ trợ</span><h1>Chúng tôi giúp được gì?</h1>"
        "<p>Câu hỏi thường gặp về robot và app.</p></header><main>"
        "<div class=\"card\"><h2>Robot không vào được WiFi</h2><p>Giữ nút nguồn 5 giây để robot phát WiFi "
        "“Zel-Nivra-xxxx”, rồi làm theo hướng dẫn trong tab Robot.</p>"
        "<a class=\"button\" href=\"/app/huong-dan?embed=support\">Xem hướng dẫn</a></div>"
        "<div class=\"card\"><h2>Nạp firmware</h2><ul><li>Giữ robot cắm điện.</li>"
        "<li>Điện thoại và robot chung WiFi.</li><li>Nhập mã 6 số trên màn hình robot khi được hỏi.</li></ul></div>"
        "<div class=\"card\"><h2>Vẫn cần giúp?</h2>" + std::string(phoneLink) + externalLink("/abc", "Nhắn cho hỗ trợ")
        + "</div></main>");
}

// Reached from the support page. Its back link repeats the query, so the embed marker survives the
// trip there and back.
std::string ServicePages::guidePage() const
{
    return page("Hướng dẫn · Zel Nivra", supportAccent, supportDim,
        "<header><span class=\"tag\">Hướng dẫn</span><h1>Đưa robot vào WiFi nhà</h1></header><main>"
        "<div class=\"card\"><ul><li>Bật robot, đợi đèn xanh nhấp nháy.</li>"
        "<li>Vào Cài đặt WiFi của điện thoại, chọn mạng Zel-Nivra-xxxx.</li>"
        "<li>Mở trang cài đặt, nhập tên và mật khẩu WiFi nhà.</li></ul>"
        "<a class=\"button alt\" href=\"/app/?embed=support\">Quay lại</a></div></main>");
}

// The figures are fixed text, not measurements, so the page looks the same on each load. Unlike
// the main site's pages, the console's are built anew for each request.
std::string ServicePages::console() const
{
    return page("Bảng điều khiển máy chủ", consoleAccent, consoleDim,
        "<header><span class=\"tag\">Máy chủ</span><h1>Bảng điều khiển</h1>"
        "<p>Tình trạng dịch vụ của robot.</p></header><main>"
        "<div class=\"card grid\"><div class=\"stat\"><b class=\"ok\">Ổn định</b><span>API giọng nói</span></div>"
        "<div class=\"stat\"><b>128</b><span>robot trực tuyến</span></div>"
        "<div class=\"stat\"><b class=\"warn\">42 ms</b><span>độ trễ trung bình</span></div></div>"
        "<div class=\"card\"><h2>Máy chủ</h2><p>vn-hcm-1 · vn-hn-1</p>"
        "<a class=\"button\" href=\"/may-chu/vn-hcm-1\">Xem vn-hcm-1</a></div>"
        "<div class=\"card\"><h2>Báo sự cố</h2>" + std::string(phoneLink) + externalLink("/ops", "Nhắn đội vận hành")
        + "</div></main>");
}

// The detail page behind the console's one server link. "/" here means the console's own start
// page, because that site listens on its own port.
std::string ServicePages::serverPage() const
{
    return page("vn-hcm-1 · Máy chủ", consoleAccent, consoleDim,
        "<header><span class=\"tag\">Máy chủ</span><h1>vn-hcm-1</h1></header><main>"
        "<div class=\"card grid\"><div class=\"stat\"><b>23%</b><span>CPU</span></div>"
        "<div class=\"stat\"><b>1,2 GB</b><span>bộ nhớ</span></div>"
        "<div class=\"stat\"><b class=\"ok\">12 ngày</b><span>thời gian chạy</span></div></div>"
        "<p><a class=\"button alt\" href=\"/\">Về bảng điều khiển</a></p></main>");
}

// A fixed sample conversation: nothing typed or sent is handled. The link to a new chat is an
// ordinary page load within the assistant's site.
std::string ServicePages::assistant() const
{
    return page("Trợ lý AI", assistantAccent, assistantDim,
        "<header><span class=\"tag\">Trợ lý</span><h1>Trợ lý AI</h1>"
        "<p>Hỏi gì cũng được về robot của bạn.</p></header><main><div class=\"card\">"
        "<div class=\"bubble me\">Làm sao để robot kể chuyện cổ tích?</div>"
        "<div class=\"bubble\">Bạn nói “Nivra ơi, kể chuyện Tấm Cám” là robot bắt đầu kể ngay.</div>"
        "<a class=\"button\" href=\"/chat/moi\">Cuộc trò chuyện mới</a></div>"
        "<div class=\"card\"><h2>Cần người thật?</h2>" + std::string(phoneLink)
        + externalLink("/abc", "Nhắn tin") + "</div></main>");
}

// Holds only a greeting and the way back, enough to give the assistant's site a second page for
// going forward and back.
std::string ServicePages::chatPage() const
{
    return page("Trò chuyện mới · Trợ lý AI", assistantAccent, assistantDim,
        "<header><span class=\"tag\">Trợ lý</span><h1>Cuộc trò chuyện mới</h1></header><main><div class=\"card\">"
        "<div class=\"bubble\">Xin chào! Mình có thể giúp gì cho bạn hôm nay?</div>"
        "<a class=\"button alt\" href=\"/\">Quay lại</a></div></main>");
}

// Used by the error handler of all three sites, but only for answers that have no body yet, so
// JSON errors keep their text. The page has the main site's colours everywhere, while its "/" link
// leads to the start page of the site that was asked.
std::string ServicePages::notFound() const
{
    return page("Không tìm thấy", siteAccent, siteDim,
        "<header><span class=\"tag\">404</span><h1>Không tìm thấy trang</h1></header><main>"
        "<p><a class=\"button alt\" href=\"/\">Về trang chủ</a></p></main>");
}

}
