/*
 * Connects a component to its surroundings by passing its calls through the owning node to the
 * scene and, one step further, to the world. The scene keeps the routines and delayed calls, with
 * this component given as their owner. `node` is null until the component is attached, so these
 * calls can't be used from a constructor.
 */
#include "engine/Component.h"

#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/World.h"

namespace engine {

Component::~Component() = default;

Scene& Component::GetScene() const {
    return node->GetScene();
}
World& Component::GetWorld() const {
    return node->GetScene().GetWorld();
}
Time& Component::GetTime() const {
    return GetWorld().GetTime();
}
Input& Component::GetInput() const {
    return GetWorld().GetInput();
}
base::ServiceRegistry& Component::Services() const {
    return GetScene().Services();
}

Random& Component::GetRandom() const {
    return GetWorld().GetRandom();
}

void Component::SetEnabled(bool value) {
    // An unchanged value stops here, so Refresh runs only on a real switch.
    if (enabled == value) return;
    enabled = value;
    node->GetScene().Refresh(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return GetScene().Routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& routine) {
    GetScene().Routines().Stop(routine);
}

void Component::StopAllRoutines() {
    GetScene().Routines().StopAll(this);
}

void Component::Invoke(std::function<void()> call, double seconds) {
    GetScene().AddDelayedCall(*this, std::move(call), seconds, -1);
}

void Component::InvokeRepeating(std::function<void()> call, double seconds, double repeatSeconds) {
    // Invoke passes -1 for a call without repeats, so a negative interval becomes 0 to stay a
    // repeating one.
    GetScene().AddDelayedCall(*this, std::move(call), seconds, repeatSeconds < 0 ? 0 : repeatSeconds);
}

void Component::CancelInvoke() {
    GetScene().CancelInvokes(this);
}

bool Component::IsInvoking() const {
    return GetScene().HasDelayedCalls(this);
}

void Component::Destroy() {
    GetScene().Destroy(*this);
}

} // namespace engine
