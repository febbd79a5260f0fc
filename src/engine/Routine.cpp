/*
 * Connects co_await to the scheduler. Each await_suspend finds the waiting routine's
 * RoutineControl through its promise and has the scheduler record what the routine waits for.
 * RoutineScheduler::Start sets that control before the first resume, so these waits work only in
 * routines started there.
 */
#include "engine/Routine.h"

#include "engine/Pending.h"
#include "engine/RoutineScheduler.h"

namespace engine {

// The frame held so far is destroyed and the source is left empty, so a frame has one owner at a
// time.
Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle) handle.destroy();
        handle = other.handle;
        other.handle = {};
    }
    return *this;
}

Routine::~Routine() {
    // A routine that was never started still owns its frame.
    if (handle) handle.destroy();
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    RoutineControl& p = *parent.promise().control;
    // The child runs to its first wait inside this call, while the parent is still busy.
    RoutineHandle started = p.scheduler->Start(*p.owner, std::move(child));
    if (!started.IsRunning()) return false; // ended (or was refused) without waiting
    p.scheduler->WaitRoutine(p, started.control);
    // Finish reads this to stop the child when the parent ends. Waiting through a RoutineHandle
    // leaves it false, so that target runs on.
    p.ownsAwaited = true;
    return true;
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) {
    RoutineControl& r = *h.promise().control;
    r.scheduler->WaitRoutine(r, target);
}

void WaitForSeconds::await_suspend(Routine::Handle h) const {
    RoutineControl& r = *h.promise().control;
    r.scheduler->WaitSeconds(r, seconds, false);
}

void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const {
    RoutineControl& r = *h.promise().control;
    r.scheduler->WaitSeconds(r, seconds, true);
}

void NextFrame::await_suspend(Routine::Handle h) const {
    RoutineControl& r = *h.promise().control;
    r.scheduler->WaitFrames(r);
}

void WaitUntil::await_suspend(Routine::Handle h) {
    RoutineControl& r = *h.promise().control;
    r.scheduler->WaitUntil(r, std::move(predicate));
}

namespace detail {
void WaitPending(Routine::Handle h, std::shared_ptr<PendingStateBase> state) {
    RoutineControl& r = *h.promise().control;
    r.scheduler->WaitPending(r, std::move(state));
}
} // namespace detail

} // namespace engine
