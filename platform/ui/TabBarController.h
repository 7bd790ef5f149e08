#pragma once

#include "TabBar.h"
#include "TabBarControllerDelegate.h"
#include "ViewController.h"

#include <memory>
#include <vector>

namespace ui {

// Shows one of its children at a time and a bar to switch between them. It
// owns its children; each child's parent() is this controller. A child's
// view loads when it is first shown: when the tab bar controller's own view
// loads (the selected child) or when it is selected later.
class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    // Replaces the children. The selection stays if it is still in range,
    // else it goes to the first tab. A child may not be another container's
    // child or a presented controller.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            Animated animated = Animated::No);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children_; }

    int selectedIndex() const { return selected_; }
    // Selects a tab as the app: the delegate is not told. An index out of
    // range is ignored.
    void setSelectedIndex(int index);
    // Null when there are no children.
    std::shared_ptr<ViewController> selectedViewController() const;

    // Held weakly: the delegate outlives nothing it does not own.
    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    TabBar& tabBar() { return tabBar_; }
    const TabBar& tabBar() const { return tabBar_; }

protected:
    void viewDidLoad() override;

private:
    friend class TabBar;
    friend class UserInput;
    friend class ViewController;

    // The user picked a tab: select it and tell the delegate.
    bool selectByUser(int index);
    void loadSelected();
    void tabBarChanged();

    std::vector<std::shared_ptr<ViewController>> children_;
    int selected_ = 0;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
    TabBar tabBar_;
};

}
