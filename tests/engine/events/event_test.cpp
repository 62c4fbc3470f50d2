/*
 * Pins down how handlers are added, removed and called, mostly by having listeners append to one
 * shared list of strings and comparing that list with the expected order. A handler is a function
 * fixed at compile time plus an optional receiver pointer, and the pair is what removal matches
 * on. Event is also checked for changes made during a raise and for adding from two threads,
 * CallbackList for removal during a raise. ConnectionBag collects what Add returns, so a group of
 * handlers can be dropped together.
 */
#include "engine/events/event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes "<name>.<operation>(<argument>)" for every call it receives.
struct Listener {
    std::vector<std::string>* calls;
    std::string name;
    void OnA(int v) { calls->push_back(name + ".A(" + std::to_string(v) + ")"); }
    void OnB(int v) { calls->push_back(name + ".B(" + std::to_string(v) + ")"); }
};

// A plain function has no receiver to carry the list, so it goes through this global. The
// fixture's constructor points it at the current test's list, and FreeHandler must not run before
// that.
std::vector<std::string>* g_freeCalls = nullptr;
void FreeHandler(int v) { g_freeCalls->push_back("free(" + std::to_string(v) + ")"); }

struct EventTest : ::testing::Test {
    std::vector<std::string> calls;
    Listener x{&calls, "x"};
    Listener y{&calls, "y"};
    Event<int> event;
    EventTest() { g_freeCalls = &calls; }
};

TEST_F(EventTest, RaisingCallsHandlersInTheOrderAdded) {
    event.Add<&Listener::OnA>(&y);
    event.Add<&FreeHandler>();
    event.Add<&Listener::OnA>(&x);
    event.Add<&Listener::OnA>(&y);  // the same handler twice is called twice
    event.Raise(7);
    EXPECT_THAT(calls, ElementsAre("y.A(7)", "free(7)", "x.A(7)", "y.A(7)"));
}

TEST_F(EventTest, RaisingWithNoHandlersDoesNothing) {
    event.Raise(1);
    event.Add<&Listener::OnA>(&x);
    event.Remove<&Listener::OnA>(&x);
    event.Raise(2);
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_FALSE(event.HasHandlers());
}

TEST_F(EventTest, AHandlerIsItsReceiverAndItsOperationTogether) {
    event.Add<&Listener::OnA>(&x);
    event.Add<&Listener::OnB>(&x);
    event.Add<&Listener::OnA>(&y);
    event.Remove<&Listener::OnB>(&y);  // never added: a different receiver
    event.Remove<&Listener::OnB>(&x);  // same receiver, different operation from OnA
    event.Remove<&FreeHandler>();      // never added
    event.Raise(1);
    EXPECT_THAT(calls, ElementsAre("x.A(1)", "y.A(1)"));
    EXPECT_TRUE(event.Contains<&Listener::OnA>(&x));
    EXPECT_FALSE(event.Contains<&Listener::OnB>(&x));
}

TEST_F(EventTest, RemovingTakesOutTheLastEqualHandler) {
    event.Add<&Listener::OnA>(&x);
    event.Add<&Listener::OnA>(&y);
    event.Add<&Listener::OnA>(&x);
    event.Add<&Listener::OnB>(&y);
    // The list is x.A, y.A, x.A, y.B. Taking the last x.A leaves x.A, y.A, y.B; taking the first
    // would have left y.A, x.A, y.B, which the expected order rules out.
    event.Remove<&Listener::OnA>(&x);
    event.Raise(3);
    EXPECT_THAT(calls, ElementsAre("x.A(3)", "y.A(3)", "y.B(3)"));
}

// A receiver reached through different base classes is still one receiver.
struct Base1 {
    int pad = 0;
    virtual ~Base1() = default;
};
struct Base2 {
    std::vector<std::string>* calls = nullptr;
    virtual ~Base2() = default;
    void OnBase(int v) { calls->push_back("base(" + std::to_string(v) + ")"); }
};
struct Derived : Base1, Base2 {};

TEST_F(EventTest, AReceiverNamedThroughItsDerivedOrItsBaseTypeIsTheSameHandler) {
    Derived d;
    d.calls = &calls;
    // Base2 is not at the start of Derived, so &d and the Base2 pointer hold different addresses.
    // The receiver has to be converted to the method's own class before it is stored or compared;
    // otherwise the Remove below would find nothing and the second raise would log base(2).
    event.Add<&Base2::OnBase>(&d);
    event.Raise(1);
    event.Remove<&Base2::OnBase>(static_cast<Base2*>(&d));
    event.Raise(2);
    EXPECT_THAT(calls, ElementsAre("base(1)"));
}

// Removes a chosen handler when called.
struct Remover {
    Event<int>* event;
    std::vector<std::string>* calls;
    Listener* victim = nullptr;
    void OnRemoveSelf(int v) {
        calls->push_back("remover(" + std::to_string(v) + ")");
        event->Remove<&Remover::OnRemoveSelf>(this);
    }
    void OnRemoveVictim(int) { event->Remove<&Listener::OnA>(victim); }
    void OnAddVictim(int) { event->Add<&Listener::OnA>(victim); }
};

TEST_F(EventTest, ChangesMadeDuringARaiseApplyFromTheNextRaise) {
    Remover self{&event, &calls};
    event.Add<&Remover::OnRemoveSelf>(&self);
    event.Add<&Listener::OnA>(&x);
    event.Raise(1);  // x is still called although the list changed under the raise
    event.Raise(2);
    EXPECT_THAT(calls, ElementsAre("remover(1)", "x.A(1)", "x.A(2)"));

    calls.clear();
    Event<int> other;
    Remover remover{&other, &calls, &y};
    other.Add<&Remover::OnRemoveVictim>(&remover);
    other.Add<&Listener::OnA>(&y);
    other.Add<&Remover::OnAddVictim>(&remover);
    // The event holds a pointer to the remover, so the victim is read when a handler runs, not
    // when it was added. Both remover handlers therefore act on x, although y was the victim at
    // construction.
    remover.victim = &x;
    other.Raise(1);  // removes x (absent), adds x: y runs, x waits for the next raise
    EXPECT_THAT(calls, ElementsAre("y.A(1)"));
    // This raise starts with x in its list. The first handler removes x and the third adds it
    // back, yet x runs exactly once, because the raise works through the handlers it began with.
    other.Raise(2);
    EXPECT_THAT(calls, ElementsAre("y.A(1)", "y.A(2)", "x.A(2)"));
}

struct Request {
    int gold = 0;
    int score = 0;
};
struct Filler {
    void OnGold(Request& r) { r.gold = 12; }
    void OnScore(Request& r) { r.score = 340; }
};

TEST(EventRequest, HandlersFillTheRecordInPlaceAndNoHandlersLeaveItEmpty) {
    // With a reference as the argument type, the handlers receive the caller's own record, so what
    // they write is there to read once Raise returns.
    Event<Request&> ask;
    Request empty;
    ask.Raise(empty);
    EXPECT_EQ(empty.gold, 0);
    EXPECT_EQ(empty.score, 0);

    Filler f;
    ask.Add<&Filler::OnGold>(&f);
    ask.Add<&Filler::OnScore>(&f);
    Request filled;
    ask.Raise(filled);
    EXPECT_EQ(filled.gold, 12);
    EXPECT_EQ(filled.score, 340);
}

TEST(EventThreads, AddingFromTwoThreadsAtOnceLosesNothing) {
    constexpr int PER_THREAD = 2000;
    struct Counter {
        std::atomic<int> calls{0};
        void On() { calls.fetch_add(1, std::memory_order_relaxed); }
    };
    Event<> event;
    // Sized once and not resized: the atomics can't be moved, and the event keeps pointers to the
    // elements.
    std::vector<Counter> receivers(2 * PER_THREAD);
    // Holds both threads back until the two exist, so that their adds overlap instead of running
    // one after the other.
    std::atomic<bool> go{false};
    auto add = [&](int first) {
        while (!go.load()) std::this_thread::yield();
        // One thread takes receivers 0 to 1999, the other 2000 to 3999. Each is added once, so a
        // lost add shows as a count of 0 and a doubled one as 2.
        for (int i = first; i < first + PER_THREAD; ++i) event.Add<&Counter::On>(&receivers[static_cast<size_t>(i)]);
    };
    std::thread a(add, 0), b(add, PER_THREAD);
    go = true;
    a.join();
    b.join();

    ASSERT_EQ(event.HandlerCount(), static_cast<size_t>(2 * PER_THREAD));
    event.Raise();
    for (const Counter& c : receivers) ASSERT_EQ(c.calls.load(), 1);
}

TEST(CallbackListTest, AHandlerThatRemovesItselfDoesNotSkipTheNextOne) {
    std::vector<std::string> calls;
    Listener x{&calls, "x"};
    struct SelfRemover {
        CallbackList<int>* list;
        std::vector<std::string>* calls;
        void On(int) {
            calls->push_back("self");
            list->Remove<&SelfRemover::On>(this);
        }
    };
    CallbackList<int> list;
    SelfRemover self{&list, &calls};
    list.Add<&SelfRemover::On>(&self);
    list.Add<&Listener::OnA>(&x);
    // Removing the handler at position 0 moves x down from 1 to 0. A loop that simply stepped on
    // to position 1 would miss x in this raise.
    list.Raise(1);
    list.Raise(2);
    EXPECT_THAT(calls, ElementsAre("self", "x.A(1)", "x.A(2)"));
}

TEST(CallbackListTest, RemovesTheLastEqualHandlerAndIgnoresAbsentOnes) {
    std::vector<std::string> calls;
    Listener x{&calls, "x"}, y{&calls, "y"};
    CallbackList<int> list;
    list.Add<&Listener::OnA>(&x);
    list.Add<&Listener::OnA>(&y);
    list.Add<&Listener::OnA>(&x);
    list.Remove<&Listener::OnB>(&x);
    // Of x.A, y.A, x.A the last goes, leaving x before y.
    list.Remove<&Listener::OnA>(&x);
    list.Raise(5);
    EXPECT_THAT(calls, ElementsAre("x.A(5)", "y.A(5)"));
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Both methods raise the same count, so one number covers two different handlers on one receiver.
struct Counter {
    int calls = 0;
    void On(int) { ++calls; }
    void OnOther(int) { ++calls; }
};

TEST(ConnectionBagTest, DisconnectAllRemovesExactlyWhatWasAdded) {
    Event<int> a, b;
    Counter mine, theirs;
    b.Add<&Counter::On>(&theirs);  // not the bag's: must survive
    {
        ConnectionBag bag;
        bag += a.Add<&Counter::On>(&mine);
        bag += a.Add<&Counter::OnOther>(&mine);
        bag += b.Add<&Counter::On>(&mine);
        EXPECT_EQ(bag.Size(), 3u);
        a.Raise(1);
        b.Raise(1);
        // Raising a calls On and OnOther, raising b calls On once more: 2 + 1 = 3.
        EXPECT_EQ(mine.calls, 3);
        bag.DisconnectAll();
        EXPECT_TRUE(bag.Empty());
        bag.DisconnectAll();  // twice is harmless
    }
    a.Raise(1);
    b.Raise(1);
    EXPECT_EQ(mine.calls, 3);
    EXPECT_EQ(theirs.calls, 2);
    EXPECT_FALSE(a.HasHandlers());
    EXPECT_EQ(b.HandlerCount(), 1u);
}

TEST(ConnectionBagTest, OutlivingTheEventIsSafeAndDestroyingTheBagDisconnects) {
    Counter c;
    // Declared outside the block so that it outlives the event and is left holding a connection to
    // something already destroyed.
    ConnectionBag bag;
    {
        Event<int> gone;
        bag += gone.Add<&Counter::On>(&c);
    }
    bag.DisconnectAll();  // the event is gone: nothing to touch

    Event<int> kept;
    {
        ConnectionBag scoped;
        scoped += kept.Add<&Counter::On>(&c);
    }
    EXPECT_FALSE(kept.HasHandlers());
}

TEST(ConnectionBagTest, AConnectionRemovesOnlyItsOwnCopyOfADuplicateHandler) {
    Event<int> e;
    Counter c;
    Connection first = e.Add<&Counter::On>(&c);
    // Dropping the returned connection does not disconnect: this handler is still counted below.
    e.Add<&Counter::On>(&c);
    // The two handlers are equal, so a connection that removed by equality would take the other
    // copy on its second Disconnect and bring the count to 0.
    first.Disconnect();
    EXPECT_EQ(e.HandlerCount(), 1u);
    first.Disconnect();  // already done: no second removal
    EXPECT_EQ(e.HandlerCount(), 1u);
}

}  // namespace
}  // namespace engine
