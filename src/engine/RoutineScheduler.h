#pragma once
// Runs the routines of one scene (see Routine.h for what a routine may wait on).
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Routine.h"

namespace engine {

class Time;

class RoutineScheduler {
  public:
    RoutineScheduler(const Time& time, std::function<void(std::string_view)> reportError);
    // Destroys the frames of routines still running, without resuming them.
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs `routine` at once up to its first wait. Refused (empty handle, an error reported)
    // when the owner's node is inactive or being destroyed, or the routine is empty.
    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(const RoutineHandle& handle);
    void StopAll(const Component* owner);
    // Ends the routines whose owner is destroyed or whose node is no longer active.
    void StopInactive();
    // The routine phase: resumes every routine whose wait is over. Routines started during
    // the phase run up to their first wait at their start and are not resumed again in it.
    void ResumeReady();
    int RunningCount() const;

    // Used by the waits.
    void WaitFrames(RoutineControl& r);
    void WaitSeconds(RoutineControl& r, double seconds, bool realTime);
    void WaitRoutine(RoutineControl& r, std::shared_ptr<RoutineControl> target);
    void WaitPending(RoutineControl& r, std::shared_ptr<PendingStateBase> state);
    void WaitUntil(RoutineControl& r, std::function<bool()> predicate);

  private:
    bool IsReady(RoutineControl& r);
    void Resume(RoutineControl& r);
    void Finish(RoutineControl& r, bool resumeWaiters);
    void StopControl(RoutineControl& r);

    const Time& time;
    std::function<void(std::string_view)> reportError;
    std::vector<std::shared_ptr<RoutineControl>> routines;
    int finishedSinceCompaction = 0;
};

} // namespace engine
