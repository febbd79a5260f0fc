/*
 * Keeps a shared RoutineControl for each started routine and drives it through Resume. A resumed
 * coroutine runs to its next co_await, whose awaiter calls a Wait method to fill in the control;
 * ResumeReady later tests that record with IsReady. Outside the destructor, a routine ends in
 * Finish, which destroys the frame and wakes the waiters. Finished controls stay in the list until
 * the end of ResumeReady, so loops by index are not disturbed when routines end inside them.
 */
#include "engine/RoutineScheduler.h"

#include <algorithm>
#include <string>

#include "engine/Component.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace engine {

namespace {
// Clock sums drift by a few ulps; a wait of 2 s at 40 fps must end on frame 80, not 81.
constexpr double TimeSlack = 1e-7;

// The error must not be null. Rethrowing is how the exception inside an exception_ptr is reached.
std::string Describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}
} // namespace

RoutineScheduler::RoutineScheduler(const Time& t, std::function<void(std::string_view)> report)
    : time(t), reportError(std::move(report)) {}

RoutineScheduler::~RoutineScheduler() {
    for (auto& r : routines)
        if (!r->finished) {
            r->finished = true;
            // A waiter and its target hold shared pointers to each other; both links are cut so
            // that the controls can be freed.
            r->waiters.clear();
            r->awaited.reset();
            if (r->frame) r->frame.destroy();
            r->frame = {};
        }
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    if (!routine.Valid()) return {};
    if (owner.IsDestroyed() || !owner.GetNode().ActiveInHierarchy()) {
        if (reportError)
            reportError("routine not started: node '" + owner.GetNode().Path() + "' is inactive");
        return {}; // the Routine's destructor frees the unstarted frame
    }
    auto control = std::make_shared<RoutineControl>();
    control->frame = routine.Release();
    // The promise does not own the control. The entry in routines keeps it alive for as long as
    // the frame exists.
    control->frame.promise().control = control.get();
    control->owner = &owner;
    control->scheduler = this;
    ++owner.routineCount;
    // Listed before the first resume, so StopAll and StopInactive can find the routine while it is
    // still running.
    routines.push_back(control);
    // The routine may already have ended when this returns; the handle then reports that it is not
    // running.
    Resume(*control);
    return RoutineHandle(std::move(control));
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    // A handle from another scene's scheduler is ignored.
    if (handle.control && handle.control->scheduler == this) StopControl(*handle.control);
}

void RoutineScheduler::StopAll(const Component* owner) {
    if (!owner || owner->routineCount == 0) return;
    // Index loop: ending a routine destroys its frame, whose locals may start others.
    for (size_t i = 0; i < routines.size(); ++i) {
        RoutineControl* r = routines[i].get();
        if (!r->finished && r->owner == owner) StopControl(*r);
    }
}

void RoutineScheduler::StopInactive() {
    for (size_t i = 0; i < routines.size(); ++i) {
        RoutineControl* r = routines[i].get();
        if (!r->finished && (r->owner->IsDestroyed() || !r->owner->GetNode().ActiveInHierarchy()))
            StopControl(*r);
    }
}

void RoutineScheduler::StopControl(RoutineControl& r) {
    if (r.finished) return;
    if (r.busy) {
        r.stopRequested = true; // ended when it next suspends
        return;
    }
    Finish(r, false);
}

int RoutineScheduler::RunningCount() const {
    int n = 0;
    for (const auto& r : routines)
        n += r->finished ? 0 : 1;
    return n;
}

void RoutineScheduler::ResumeReady() {
    const size_t n = routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineControl* r = routines[i].get();
        if (r->finished || r->busy) continue;
        // A waiter resumed by Finish may be tested again later in this loop. A new timed wait then
        // fails on earliestFrame, so it does not end in the same frame.
        if (IsReady(*r)) Resume(*r);
    }
    if (finishedSinceCompaction > 0) {
        // Erased only after the loop, which needs its indexes and raw pointers until then.
        std::erase_if(routines, [](const std::shared_ptr<RoutineControl>& r) { return r->finished; });
        finishedSinceCompaction = 0;
    }
}

bool RoutineScheduler::IsReady(RoutineControl& r) {
    switch (r.wait) {
    case WaitKind::None:
        // A routine that suspended without calling a Wait method has nothing here that would wake
        // it.
        return false;
    case WaitKind::Frame:
        return time.frameCount >= r.earliestFrame;
    case WaitKind::GameSeconds:
        return time.frameCount >= r.earliestFrame && time.time + TimeSlack >= r.wakeAt;
    case WaitKind::RealSeconds:
        return time.frameCount >= r.earliestFrame && time.realtimeSinceStartup + TimeSlack >= r.wakeAt;
    case WaitKind::Routine:
        // Catches waiters that Finish did not resume itself, such as those whose target was
        // stopped.
        return !r.awaited || r.awaited->finished;
    case WaitKind::Pending:
        return !r.pending || r.pending->done;
    case WaitKind::Until:
        try {
            return !r.until || r.until();
        } catch (const std::exception& e) {
            if (reportError)
                reportError(std::string("routine wait on '") + r.owner->GetNode().Path() +
                            "' failed: " + e.what());
            // A predicate that throws a std::exception ends its own routine, and the phase goes on
            // with the next one.
            StopControl(r);
            return false;
        }
    }
    return false;
}

void RoutineScheduler::Resume(RoutineControl& r) {
    // The old wait is cleared before resuming, because the next co_await fills in the same fields.
    r.wait = WaitKind::None;
    r.ownsAwaited = false;
    r.awaited.reset();
    r.pending.reset();
    r.until = nullptr;
    r.busy = true;
    Routine::Handle frame = r.frame;
    frame.resume();
    r.busy = false;
    // After a stop request the waiters are not resumed at once, even if the body reached its end.
    if (frame.done() || r.stopRequested) Finish(r, !r.stopRequested);
}

void RoutineScheduler::Finish(RoutineControl& r, bool resumeWaiters) {
    if (r.finished) return;
    // Set first, so that a call coming back here from the child or from a destructor in the frame
    // returns at once.
    r.finished = true;
    ++finishedSinceCompaction;
    // The owner must still be alive here; Scene::Unregister calls StopAll before a component is
    // freed.
    --r.owner->routineCount;
    Routine::Handle frame = r.frame;
    r.frame = {};
    // The error lives in the promise, so it is reported before the frame is destroyed.
    if (frame.promise().error && reportError)
        reportError("routine on '" + r.owner->GetNode().Path() +
                    "' failed: " + Describe(frame.promise().error));
    // The child finds this parent among its waiters, but skips it because finished is already set.
    if (r.ownsAwaited && r.awaited) StopControl(*r.awaited);
    r.ownsAwaited = false;
    r.awaited.reset();
    r.pending.reset();
    r.until = nullptr;
    frame.destroy();
    // Moved out, so the loop does not depend on r.waiters while resumed routines run.
    auto waiters = std::move(r.waiters);
    r.waiters.clear();
    for (auto& w : waiters) {
        // A waiter may have ended or gone on to another wait since it was added.
        if (w->finished || w->wait != WaitKind::Routine || w->awaited.get() != &r) continue;
        if (resumeWaiters && !w->busy) Resume(*w);
        // otherwise the waiter sees `finished` in the next routine phase
    }
}

void RoutineScheduler::WaitFrames(RoutineControl& r) {
    r.wait = WaitKind::Frame;
    r.earliestFrame = time.frameCount + 1;
}

void RoutineScheduler::WaitSeconds(RoutineControl& r, double seconds, bool realTime) {
    r.wait = realTime ? WaitKind::RealSeconds : WaitKind::GameSeconds;
    // In frame 10 this gives 11, so even a wait of 0 seconds lasts until the next frame.
    r.earliestFrame = time.frameCount + 1;
    r.wakeAt = (realTime ? time.realtimeSinceStartup : time.time) + seconds;
}

void RoutineScheduler::WaitRoutine(RoutineControl& r, std::shared_ptr<RoutineControl> target) {
    r.wait = WaitKind::Routine;
    // Waiter and target now keep each other alive, until Finish takes the waiters out of the
    // target and the waiter drops awaited.
    target->waiters.push_back(r.shared_from_this());
    r.awaited = std::move(target);
}

void RoutineScheduler::WaitPending(RoutineControl& r, std::shared_ptr<PendingStateBase> state) {
    r.wait = WaitKind::Pending;
    r.pending = std::move(state);
}

void RoutineScheduler::WaitUntil(RoutineControl& r, std::function<bool()> predicate) {
    r.wait = WaitKind::Until;
    r.until = std::move(predicate);
}

} // namespace engine
