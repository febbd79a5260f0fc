#pragma once
// A result that arrives later (a web request, a load): the producer keeps a copy and calls
// Complete, a routine co_awaits another copy and resumes in the first routine phase after
// completion, receiving the value. Copies share one state. Main thread only: producers on
// other threads hand their result to the main thread first (a completion drain of World).

#include <memory>
#include <optional>
#include <utility>

#include "engine/Routine.h"

namespace engine {

namespace detail {
void WaitPending(Routine::Handle h, std::shared_ptr<PendingStateBase> state);
}

template <class T> class Pending {
    struct State : PendingStateBase {
        std::optional<T> value;
    };

  public:
    Pending() : state(std::make_shared<State>()) {}
    // The first completion wins; later ones are ignored.
    void Complete(T value) const {
        if (state->done) return;
        state->value.emplace(std::move(value));
        state->done = true;
    }
    bool IsDone() const { return state->done; }
    // Only once IsDone().
    T& Value() const { return *state->value; }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(Routine::Handle h) const { detail::WaitPending(h, state); }
        T& await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{state}; }

  private:
    std::shared_ptr<State> state;
};

template <> class Pending<void> {
  public:
    Pending() : state(std::make_shared<PendingStateBase>()) {}
    void Complete() const { state->done = true; }
    bool IsDone() const { return state->done; }

    struct Awaiter {
        std::shared_ptr<PendingStateBase> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(Routine::Handle h) const { detail::WaitPending(h, state); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{state}; }

  private:
    std::shared_ptr<PendingStateBase> state;
};

} // namespace engine
