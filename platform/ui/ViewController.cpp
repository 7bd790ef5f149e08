/*
 * Runs modal presentation and dismissal as a small state machine, beside the lazy loading of the
 * root view. present() refuses a request, parks it in waiting_ or begins it; dismiss() finds the
 * presenter, which does the work for the controller it shows. Each transition sets links and
 * states at once and posts a task that finishes it later. That task holds the controllers weakly
 * and checks their state again, since either may have gone or changed by then. Completions travel
 * with the task or in dismissCompletions_, so they run even when a controller dies first.
 */
#include "ViewController.h"

#include "Application.h"
#include "TabBarController.h"
#include "View.h"

#include "platform/dispatch/MainQueue.h"

#include <cassert>

namespace ui {

namespace {

Renderer* renderer()
{
    return Application::shared().renderer();
}

// Queued, not called, so a completion never runs inside the caller; an empty task is dropped.
void post(platform::Task task)
{
    if (task)
        platform::MainQueue::shared().async(std::move(task));
}

}

ViewController::ViewController() : ViewController(std::nullopt) { }

ViewController::ViewController(std::optional<std::string> title)
    : title_(std::move(title)), dismissCompletions_(std::make_shared<Completions>())
{
}

ViewController::~ViewController()
{
    // Whoever is still waiting for this controller is told, as on every
    // other path, once.
    if (waiting_) {
        waiting_->controller->isWaiting_ = false;
        post(std::move(waiting_->completion));
    }
    // A dismissal task may share this list. Emptying it here leaves that task nothing to run, so
    // no completion runs twice.
    for (auto& completion : *dismissCompletions_)
        post(std::move(completion));
    dismissCompletions_->clear();
}

const std::shared_ptr<View>& ViewController::view()
{
    ASSERT_MAIN_QUEUE();
    // view_ is already set when viewDidLoad() runs, so calling view() from there returns it and
    // does not load again. An override of loadView() that sets nothing gets a plain View.
    if (!view_) {
        loadView();
        if (!view_)
            view_ = std::make_shared<View>();
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView()
{
    view_ = std::make_shared<View>();
}

void ViewController::setView(std::shared_ptr<View> view)
{
    view_ = std::move(view);
}

void ViewController::setTitle(std::optional<std::string> title)
{
    title_ = std::move(title);
    contentChanged();
}

void ViewController::contentChanged()
{
    ASSERT_MAIN_QUEUE();
    if (auto* r = renderer())
        r->controllerChanged(*this);
}

PopoverPresentationController* ViewController::popoverPresentationController()
{
    if (presentationStyle_ != ModalPresentationStyle::Popover)
        return nullptr;
    // Kept when the style changes away from Popover, so changing back returns the same object with
    // its settings.
    if (!popover_)
        popover_ = std::make_unique<PopoverPresentationController>();
    return popover_.get();
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const
{
    for (auto controller = parent(); controller; controller = controller->parent()) {
        if (auto tabs = std::dynamic_pointer_cast<TabBarController>(controller))
            return tabs;
    }
    return nullptr;
}

void ViewController::setTabBarItem(TabBarItem item)
{
    tabBarItem_ = std::move(item);
    contentChanged();
    // Only a direct parent is told, whereas tabBarController() climbs through further parents.
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(parent()))
        tabs->tabBarChanged();
}

// Presentation

bool ViewController::present(std::shared_ptr<ViewController> controller, Animated animated, platform::Task completion)
{
    ASSERT_MAIN_QUEUE();
    assert(controller);
    Request request { std::move(controller), animated, std::move(completion) };
    auto& candidate = *request.controller;

    // A controller can have one place in the tree: not its own presenter, not presented or moving,
    // not waiting elsewhere and not a child.
    bool taken = &candidate == this || candidate.presenting_.lock() || candidate.transition_ != Transition::None
        || candidate.isWaiting_ || candidate.parent_.lock();
    // If A shows B at rest, a request to A is refused. If B is leaving, the first request waits
    // and a second one is refused.
    bool busy = transition_ == Transition::Dismissing || (presented_ && !canWait());
    if (taken || busy || (canWait() && waiting_)) {
        post(std::move(request.completion));
        return false;
    }
    if (canWait()) {
        candidate.isWaiting_ = true;
        waiting_ = std::make_unique<Request>(std::move(request));
        return true;
    }
    beginPresentation(std::move(request));
    return true;
}

// A presenter lets a request wait while what it shows is leaving, or while it
// is itself still coming on screen.
bool ViewController::canWait() const
{
    // What is presented decides first; this controller's own transition counts only when it
    // presents nothing.
    if (presented_)
        return presented_->transition_ == Transition::Dismissing;
    return transition_ == Transition::Presenting;
}

void ViewController::beginPresentation(Request request)
{
    auto presented = request.controller;
    // Links and state are set before the view loads, so viewDidLoad() can already present from the
    // new controller, which waits, or dismiss it, which is put off until it is on screen.
    presented_ = presented;
    presented->presenting_ = weak_from_this();
    presented->transition_ = Transition::Presenting;
    presented->view();
    if (auto* r = renderer())
        r->presentationWillBegin(*this, *presented, request.animated);

    after(request.animated,
          [presenter = weak_from_this(), leaf = std::weak_ptr(presented),
           completion = std::move(request.completion)]() mutable {
              auto self = presenter.lock();
              auto presented = leaf.lock();
              // False when either controller has gone or a dismissal from below has taken this one
              // along. The completion still runs, but the state is left alone.
              bool ended = self && presented && self->presented_ == presented
                  && presented->transition_ == Transition::Presenting;
              if (ended)
                  self->endPresentation(*presented);
              if (completion)
                  completion();
              if (!ended)
                  return;
              // What was asked of it while it came on screen happens now.
              if (presented->dismissWhenPresented_ && self->presented_ == presented
                  && presented->transition_ == Transition::None)
                  self->beginDismissal(presented->dismissAnimated_);
              else
                  presented->startWaiting();
          });
}

void ViewController::endPresentation(ViewController& presented)
{
    presented.transition_ = Transition::None;
    if (auto* r = renderer())
        r->presentationDidEnd(*this, presented);
}

void ViewController::dismiss(Animated animated, platform::Task completion)
{
    ASSERT_MAIN_QUEUE();
    // When A shows B and B shows C, A.dismiss() removes B and C, while B.dismiss() and C.dismiss()
    // both remove just C.
    std::shared_ptr<ViewController> presenter = presented_ ? weak_from_this().lock() : presenting_.lock();
    if (!presenter) {
        post(std::move(completion));
        return;
    }
    presenter->dismissPresented(animated, std::move(completion));
}

void ViewController::dismissPresented(Animated animated, platform::Task completion)
{
    auto& leaving = *presented_;
    // Stored before the state is looked at, so a call that joins a running dismissal is served by
    // that dismissal's task. Its own animated value is then ignored.
    if (completion)
        leaving.dismissCompletions_->push_back(std::move(completion));
    switch (leaving.transition_) {
    case Transition::Dismissing:
        return;
    case Transition::Presenting:
        leaving.dismissWhenPresented_ = true;
        leaving.dismissAnimated_ = animated;
        return;
    case Transition::None:
        beginDismissal(animated);
        return;
    }
}

void ViewController::beginDismissal(Animated animated)
{
    auto leaving = presented_;
    leaving->dismissWhenPresented_ = false;
    // The whole chain above is marked, so none of it accepts a new request. One that was still
    // coming on is no longer Presenting, and its pending task will not end that presentation.
    for (auto* controller = leaving.get(); controller; controller = controller->presented_.get())
        controller->transition_ = Transition::Dismissing;
    if (auto* r = renderer())
        r->dismissalWillBegin(*this, *leaving, animated);

    // The completions are captured as a shared list, so calls that join later are included and the
    // list outlives the controller.
    after(animated, [presenter = weak_from_this(), leaf = std::weak_ptr(leaving),
                     completions = leaving->dismissCompletions_]() mutable {
        auto self = presenter.lock();
        auto leaving = leaf.lock();
        Completions others;
        if (self && leaving && self->presented_ == leaving)
            others = self->endDismissal();
        runAll(others);
        // A request that waited for the leaving controller goes first, then
        // the code that waited for the dismissal: a dialog it presents from
        // the top of the chain lands above the one that waited.
        if (self)
            self->startWaiting();
        runAll(*completions);
    });
}

// Unlinks the leaving controller and everything above it, telling the
// renderer topmost first, and returns what the controllers above were still
// owed: their own dismissals' and waiting requests' completions.
ViewController::Completions ViewController::endDismissal()
{
    // The chain holds strong references, because resetting presented_ below may drop the last
    // other owner of a controller.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto controller = presented_; controller; controller = controller->presented_)
        chain.push_back(controller);

    Completions owed;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        auto& controller = **it;
        // If this shows B, B shows C and C shows D, the pairs are C and D, then B and C, then this
        // and B.
        ViewController& presenter = std::next(it) == chain.rend() ? *this : **std::next(it);
        controller.transition_ = Transition::None;
        controller.dismissWhenPresented_ = false;
        controller.presenting_.reset();
        presenter.presented_.reset();
        if (auto* r = renderer())
            r->dismissalDidEnd(presenter, controller);
        // A request waiting on a leaving controller is dropped. Its controller is freed to be
        // presented elsewhere, and its completion is collected for when the chain is fully
        // unlinked.
        if (controller.waiting_) {
            controller.waiting_->controller->isWaiting_ = false;
            owed.push_back(std::move(controller.waiting_->completion));
            controller.waiting_.reset();
        }
        // The lowest controller's completions stay in its list, since the dismissal task runs them
        // itself after startWaiting().
        if (&controller != chain.front().get()) {
            for (auto& completion : *controller.dismissCompletions_)
                owed.push_back(std::move(completion));
            controller.dismissCompletions_->clear();
        }
    }
    return owed;
}

void ViewController::startWaiting()
{
    if (!waiting_)
        return;
    // Taken out and both marks cleared before present(), which would otherwise refuse the
    // controller as already waiting. present() checks everything anew and may still refuse it or
    // let it wait again.
    auto request = std::move(*waiting_);
    waiting_.reset();
    request.controller->isWaiting_ = false;
    present(std::move(request.controller), request.animated, std::move(request.completion));
}

// Even without animation the task is queued, so a transition never ends inside the call that began
// it.
void ViewController::after(Animated animated, platform::Task task)
{
    if (animated == Animated::Yes)
        platform::MainQueue::shared().asyncAfter(transitionDuration, std::move(task));
    else
        platform::MainQueue::shared().async(std::move(task));
}

void ViewController::runAll(Completions& completions)
{
    // Moved out first, so a completion that starts another dismissal can add to the list without
    // disturbing this loop; what it adds waits for that dismissal.
    auto running = std::move(completions);
    completions.clear();
    for (auto& completion : running) {
        if (completion)
            completion();
    }
}

}
