#pragma once
// Routines: C++20 coroutines that run across frames, owned by a component.
//
//   engine::Routine Splash::LoadLater() {
//     co_await engine::WaitForSeconds(2);     // game seconds, scaled by timeScale
//     GetWorld().LoadScene("App");
//   }
//   void Splash::Start() { StartRoutine(LoadLater()); }
//
// Waits: WaitForSeconds (game time), WaitForSecondsRealtime (real time), NextFrame,
// WaitUntil(predicate), another routine (co_await a Routine to run it as a child, or a
// RoutineHandle to wait for one already running), and a Pending<T> result that a platform
// completion fulfils. Timed waits and NextFrame last at least one frame; a routine,
// pending result or predicate that is already done does not suspend at all.
//
// Suspended routines resume in the routine phase of World::Step, after Update. When the
// owner's node is deactivated or destroyed, or StopRoutine is called, the routine ends
// silently: its frame is destroyed, so no code after the current wait ever runs (a routine
// that stops itself runs on to its next wait and ends there). A child started by
// co_await-ing a Routine ends with its parent. A routine that ends resumes the routines
// waiting for it at once, in the same phase.
// Main thread only.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Component;
class RoutineScheduler;
struct RoutineControl;

class [[nodiscard]] Routine {
  public:
    struct promise_type {
        RoutineControl* control = nullptr;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle(other.handle) { other.handle = {}; }
    Routine& operator=(Routine&& other) noexcept;
    ~Routine();
    bool Valid() const { return static_cast<bool>(handle); }

    // Awaiting a Routine starts it on the awaiting routine's owner and waits for its end.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

  private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : handle(h) {}
    Handle Release() {
        Handle h = handle;
        handle = {};
        return h;
    }
    Handle handle;
};

struct Routine::ChildAwaiter {
    Routine child;
    bool await_ready() const noexcept { return !child.Valid(); }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};
inline Routine::ChildAwaiter Routine::operator co_await() && {
    return ChildAwaiter{std::move(*this)};
}

enum class WaitKind : uint8_t { None, Frame, GameSeconds, RealSeconds, Routine, Pending, Until };

// Shared state of a Pending<T>; the scheduler only needs to know whether it is done.
class PendingStateBase {
  public:
    virtual ~PendingStateBase() = default;
    bool done = false;
};

// The scheduler's record of one running routine. Owned by the scheduler; handles share it
// so they can still say "ended" after the routine is gone.
struct RoutineControl : std::enable_shared_from_this<RoutineControl> {
    Routine::Handle frame;
    Component* owner = nullptr;
    RoutineScheduler* scheduler = nullptr;
    WaitKind wait = WaitKind::None;
    int64_t earliestFrame = 0;
    double wakeAt = 0;
    std::shared_ptr<RoutineControl> awaited;
    bool ownsAwaited = false; // awaited runs as this routine's child and ends with it
    std::shared_ptr<PendingStateBase> pending;
    std::function<bool()> until;
    std::vector<std::shared_ptr<RoutineControl>> waiters;
    bool busy = false; // inside resume(); ending it must wait until it suspends
    bool stopRequested = false;
    bool finished = false;
};

// Refers to a started routine; empty when the start was refused.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    bool IsRunning() const { return control && !control->finished; }
    bool operator==(const RoutineHandle& o) const { return control == o.control; }

    struct Awaiter {
        std::shared_ptr<RoutineControl> target;
        bool await_ready() const noexcept { return !target || target->finished; }
        void await_suspend(Routine::Handle h);
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const { return Awaiter{control}; }

  private:
    friend class RoutineScheduler;
    friend struct Routine::ChildAwaiter;
    explicit RoutineHandle(std::shared_ptr<RoutineControl> c) : control(std::move(c)) {}
    std::shared_ptr<RoutineControl> control;
};

struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Resumes in the first routine phase in which the predicate holds (checked once a frame).
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const { return predicate(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

} // namespace engine
