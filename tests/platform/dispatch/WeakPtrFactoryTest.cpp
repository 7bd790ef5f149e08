/*
 * Checks that a weak pointer reads its owner while the factory that issued it lives, and null
 * afterwards. The owner holds its factory as a member, so the owner's end is also the factory's,
 * and that clears the pointers and their copies. One test keeps a factory apart from the owner to
 * show which lifetime counts; a debug-only one expects a read on another thread to abort.
 */
#include "platform/dispatch/WeakPtrFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

using platform::WeakPtr;
using platform::WeakPtrFactory;

namespace {

class Owner {
public:
    WeakPtr<Owner> weakPtr() const { return weakFactory_.weakPtr(); }

    int value = 7;

private:
    // Declared last, so destroyed first: pointers already read null when the members above go.
    WeakPtrFactory<Owner> weakFactory_ { this };
};

}

TEST(WeakPtrFactoryTest, PointerReadsItsOwnerWhileTheOwnerLives)
{
    Owner owner;
    WeakPtr<Owner> weak = owner.weakPtr();
    ASSERT_EQ(weak.get(), &owner);
    EXPECT_EQ(weak.get()->value, 7);
}

TEST(WeakPtrFactoryTest, PointerTakenBeforeTheOwnerDiesReadsNullAfter)
{
    auto owner = std::make_unique<Owner>();
    WeakPtr<Owner> weak = owner->weakPtr();
    owner.reset();
    EXPECT_EQ(weak.get(), nullptr);
}

TEST(WeakPtrFactoryTest, EveryPointerHandedOutReadsNullOnceTheOwnerDies)
{
    auto owner = std::make_unique<Owner>();
    WeakPtr<Owner> first = owner->weakPtr();
    WeakPtr<Owner> second = owner->weakPtr();
    WeakPtr<Owner> copy = first;
    EXPECT_EQ(first.get(), owner.get());
    EXPECT_EQ(second.get(), owner.get());
    EXPECT_EQ(copy.get(), owner.get());
    owner.reset();
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(second.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
}

TEST(WeakPtrFactoryTest, PointersAreInvalidatedByTheFactoryDestructionNotBefore)
{
    std::optional<WeakPtrFactory<Owner>> factory;
    Owner owner;
    factory.emplace(&owner);
    WeakPtr<Owner> weak = factory->weakPtr();
    EXPECT_EQ(weak.get(), &owner);
    // The owner is still alive here, so the null can only come from the factory's end.
    factory.reset();
    EXPECT_EQ(weak.get(), nullptr);
}

#ifndef NDEBUG
TEST(WeakPtrFactoryDeathTest, ReadingAPointerOffTheMainQueueIsCaught)
{
    // This style runs the test binary afresh for the death test instead of only forking a process
    // that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Owner owner;
    auto weak = owner.weakPtr();
    EXPECT_DEATH(std::thread([&weak] { (void)weak.get(); }).join(), "isCurrent");
}
#endif
