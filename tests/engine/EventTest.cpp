/*
 * Pins down what happens when an event's listener list changes while the event is being raised. A
 * removal takes effect at once, even for a listener still waiting its turn, while an addition
 * first counts in the next raise. Listeners may also raise the same event again or clear it from
 * inside.
 */
#include <gtest/gtest.h>

#include "engine/Event.h"

namespace {

TEST(Events, SubscribeAndUnsubscribeWhileRaising) {
    engine::Event<int> onChangeCoins;
    std::vector<std::string> calls;
    // Zero can stand for "no listener" because AddListener returns it for a null callback, as the
    // second test checks.
    engine::ListenerId second = 0, third = 0, late = 0;
    onChangeCoins.AddListener([&](int v) {
        calls.push_back("first " + std::to_string(v));
        onChangeCoins.RemoveListener(second); // not yet called: skipped in this raise
        // Without this guard the first listener would add another late one on every raise.
        if (!late)
            late = onChangeCoins.AddListener([&](int w) { calls.push_back("late " + std::to_string(w)); });
    });
    second = onChangeCoins.AddListener([&](int v) { calls.push_back("second " + std::to_string(v)); });
    third = onChangeCoins.AddListener([&](int v) {
        calls.push_back("third " + std::to_string(v));
        onChangeCoins.RemoveListener(third); // removes itself while running
    });
    onChangeCoins.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "third 1"}));
    calls.clear();
    onChangeCoins.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "late 2"}));
    EXPECT_EQ(onChangeCoins.ListenerCount(), 2);
    EXPECT_FALSE(onChangeCoins.RemoveListener(second)) << "already gone";
}

TEST(Events, NestedRaiseAndClearInsideAListener) {
    engine::Event<> onStop;
    int depth = 0, calls = 0, afterClear = 0;
    onStop.AddListener([&] {
        ++calls;
        // The outer call sees depth 0 and raises again; the inner one sees 1 and stops the
        // recursion, which makes two calls.
        if (depth++ == 0) onStop.Invoke(); // a listener that raises the same event
    });
    onStop.AddListener([&] {
        onStop.RemoveAllListeners();
        onStop.AddListener([&] { ++afterClear; });
    });
    onStop.Invoke();
    EXPECT_EQ(calls, 2);
    onStop.Invoke();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(afterClear, 1) << "only the listener added after the clear remains";
    EXPECT_EQ(onStop.AddListener(nullptr), 0u);
}

} // namespace
