#pragma once

#include "Animated.h"
#include "Peer.h"
#include "PopoverPresentationController.h"
#include "TabBarItem.h"

#include "platform/dispatch/OnceCallback.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class TabBarController;
class View;

// How a presented controller covers what is below it. Automatic is a page
// sheet; alerts cover the whole screen (OverFullScreen). A popover points at
// a source (see popoverPresentationController()).
enum class ModalPresentationStyle { Automatic, OverFullScreen, Popover };

// Manages one screen: its root view, what it presents modally, its tab.
// Controllers are owned by shared_ptr (std::make_shared): a presenter owns
// what it presents, a tab bar controller its tabs; the way up (presenting,
// parent) is weak. Main queue only.
//
// Presentation and dismissal are asynchronous, as on the platform: the
// transition lasts transitionDuration (animated) or until the next turn of the
// main queue (not animated), measured on the main queue's clock so tests on
// virtual time can step it. Completions run once the transition has ended, on
// the main queue, exactly once, never inside the call that was given them.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    static constexpr std::chrono::milliseconds transitionDuration { 250 };

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The root view. The first call makes it (loadView) and then runs
    // viewDidLoad, once in the controller's life.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Null until loaded; never loads.
    const std::shared_ptr<View>& viewIfLoaded() const { return view_; }

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title);

    // Shows the controller modally above this one, loading its view at once.
    //
    // The request waits, and starts by itself, when this controller is still
    // coming on screen, or when what it presents is being dismissed (the new
    // one comes up once the old one has gone); at most one request waits per
    // presenter. It is refused when this controller already presents another
    // one, is itself being dismissed, or when the controller is already
    // presented, waiting or a tab. A refused controller is dropped, as the
    // platform does, and false is returned; its completion still runs, on the
    // main queue, so code chained on it never stalls.
    //
    // The completion runs when the controller is on screen.
    bool present(std::shared_ptr<ViewController> controller, Animated animated, platform::Task completion = {});

    // Dismisses what this controller presents, or, when it presents nothing,
    // this controller itself; controllers presented above the leaving one
    // leave with it. During the transition isBeingDismissed() is true and the
    // presenter's presentedViewController() is still the leaving controller.
    // A dismissal asked for while one runs joins it; one asked for during the
    // presentation starts when the presentation ends. With nothing to
    // dismiss, the completion still runs, on the next turn of the main queue.
    //
    // The completion runs when the controller is gone.
    void dismiss(Animated animated, platform::Task completion = {});

    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return transition_ == Transition::Presenting; }
    bool isBeingDismissed() const { return transition_ == Transition::Dismissing; }
    // True while a presentation waits on this controller (see present()).
    bool hasWaitingPresentation() const { return waiting_ != nullptr; }

    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    // Present only while the style is Popover (action sheets are popovers on
    // the desktop, a large screen); null otherwise.
    PopoverPresentationController* popoverPresentationController();

    // The container this controller is a child of (its tab bar controller).
    std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
    // The nearest tab bar controller among the parents.
    std::shared_ptr<TabBarController> tabBarController() const;

    const TabBarItem& tabBarItem() const { return tabBarItem_; }
    void setTabBarItem(TabBarItem item);

    Peer* peer() const { return peer_.get(); }
    void setPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }

protected:
    // For controller classes with a title from the start, set without telling
    // a renderer about a controller under construction.
    explicit ViewController(std::optional<std::string> title);

    // Makes the root view; the default is a plain View. An override makes its
    // own and gives it to setView().
    virtual void loadView();
    // Runs once, right after the root view is made. Screens build their views
    // here.
    virtual void viewDidLoad() { }
    void setView(std::shared_ptr<View> view);
    // Tells the renderer this controller's own content changed.
    void contentChanged();

private:
    friend class TabBarController;

    enum class Transition { None, Presenting, Dismissing };
    struct Request {
        std::shared_ptr<ViewController> controller;
        Animated animated;
        platform::Task completion;
    };
    using Completions = std::vector<platform::Task>;

    bool canWait() const;
    void beginPresentation(Request request);
    void endPresentation(ViewController& presented);
    void dismissPresented(Animated animated, platform::Task completion);
    void beginDismissal(Animated animated);
    Completions endDismissal();
    void startWaiting();
    static void after(Animated animated, platform::Task task);
    static void runAll(Completions& completions);

    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    Transition transition_ = Transition::None;
    // The request waiting on this presenter.
    std::unique_ptr<Request> waiting_;
    // True while this controller waits on some presenter.
    bool isWaiting_ = false;
    // A dismissal asked for while this controller was still coming on.
    bool dismissWhenPresented_ = false;
    Animated dismissAnimated_ = Animated::Yes;
    // Completions of the dismissal of this controller, shared with the
    // transition's task so they run even if this controller goes first.
    std::shared_ptr<Completions> dismissCompletions_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::Automatic;
    std::unique_ptr<PopoverPresentationController> popover_;
    std::weak_ptr<ViewController> parent_;
    TabBarItem tabBarItem_;
    std::unique_ptr<Peer> peer_;
};

}
