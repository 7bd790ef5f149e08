#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <tuple>

namespace ui {

// Binds a member function of an object owned by shared_ptr as an action that
// holds the object weakly, as the platform's target–action does: a control
// never keeps its screen alive, and once the screen is gone the action does
// nothing. The member takes no argument or the sender, as its own class:
//   void scanTapped();  void segmentChanged(ui::SegmentedControl& sender);
// Call it outside constructors (the target must already be owned).
template <typename Sender, typename T, typename... Args>
std::function<void(Sender&)> weakTarget(T* target, void (T::*action)(Args...))
{
    static_assert(sizeof...(Args) <= 1, "an action takes no argument or its sender");
    auto owner = target->weak_from_this().lock();
    assert(owner && "a target must be owned by a shared_ptr");
    std::weak_ptr<T> weak = std::shared_ptr<T>(owner, target);
    return [weak, action](Sender& sender) {
        auto strong = weak.lock();
        if (!strong)
            return;
        if constexpr (sizeof...(Args) == 0) {
            (void)sender;
            ((*strong).*action)();
        } else {
            using Argument = std::tuple_element_t<0, std::tuple<Args...>>;
            ((*strong).*action)(static_cast<Argument>(sender));
        }
    };
}

}
