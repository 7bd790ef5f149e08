#pragma once

#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class WebHost;

namespace ui {
class SegmentedControl;
class View;
class WebView;
}

// The "Web" tab: a bar with a back pill, a switcher of three fixed sites and a
// reload pill, above one web view per site. A site's web view is made the
// first time the site is chosen and then kept, hidden while another site
// shows, so each keeps its page, scroll position and history. The chosen site
// is remembered under "site". Main queue only.
class WebTabController final : public ui::ViewController {
public:
    struct Site {
        std::string title;
        std::string url;
    };

    WebTabController();
    ~WebTabController() override;

    // In segment order: the product's website, the server console, the
    // assistant console.
    const std::vector<Site>& sites() const { return sites_; }
    // Slot i holds site i's web view once made; never cleared.
    const std::array<std::shared_ptr<ui::WebView>, 3>& webViews() const { return webViews_; }

protected:
    void viewDidLoad() override;

private:
    // Makes site i's web view if needed, shows it alone and remembers i.
    void show(int index);
    void segmentChanged();
    void reloadTapped();
    void backTapped();
    void loadHome(int index);

    std::vector<Site> sites_;
    std::array<std::shared_ptr<ui::WebView>, 3> webViews_;
    // One per web view made, in order: a web view holds its host weakly.
    std::vector<std::shared_ptr<WebHost>> hosts_;
    std::shared_ptr<ui::SegmentedControl> segment_;
    std::shared_ptr<ui::View> container_;
};
