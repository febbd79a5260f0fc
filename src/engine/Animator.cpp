/*
 * Turns the time spent in a current state into a pose, which the node reads through its drawPose
 * pointer. LateUpdate hands the frame's time to Advance, which tests the transitions, moves the
 * clock, computes the pose and reports the end of a non-looping state. Play, CrossFade, Reset and
 * the first enabling all change state through Enter, so the clock, the blend and the end flag
 * restart together. Parameters live in a map by name and are created by the first Add, Set or
 * ResetTrigger call that names them.
 */
#include "engine/Animator.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/World.h"

namespace engine {

AnimatorPose AnimatorPose::Lerp(const AnimatorPose& a, const AnimatorPose& b, float t) {
    t = Clamp01(t);
    return {engine::Lerp(a.alpha, b.alpha, t), Vector3::Lerp(a.scale, b.scale, t),
            Vector3::Lerp(a.offset, b.offset, t)};
}

// The returned reference points into the vector, so a later AddState may invalidate it: finish
// setting up one state before adding the next. A negative length is stored as 0.
Animator::State& Animator::AddState(std::string name, float length, AnimatorPose to, bool loop) {
    State s;
    s.name = std::move(name);
    s.length = std::max(0.0f, length);
    s.to = to;
    s.loop = loop;
    states.push_back(std::move(s));
    if (defaultState < 0) defaultState = 0;
    return states.back();
}

Animator::State* Animator::FindState(std::string_view name) {
    for (auto& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

// An unknown name leaves the default as it was. This only picks the state for a later entry; the
// current state plays on.
void Animator::SetDefaultState(std::string_view name) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) defaultState = static_cast<int>(i);
}

void Animator::AddTransition(Transition t) {
    transitions.push_back(std::move(t));
}

// The kind counts only when the parameter is created. An existing one keeps its kind, so SetBool
// on a declared trigger changes its value but it is still consumed like a trigger.
Animator::Parameter& Animator::Param(std::string_view name, Parameter::Kind kind) {
    auto it = parameters.find(std::string(name));
    if (it == parameters.end()) it = parameters.emplace(std::string(name), Parameter{kind}).first;
    return it->second;
}

const Animator::Parameter* Animator::FindParam(std::string_view name) const {
    auto it = parameters.find(std::string(name));
    return it == parameters.end() ? nullptr : &it->second;
}

void Animator::AddBool(std::string name, bool v) {
    auto& p = Param(name, Parameter::Kind::Bool);
    p.defaultValue = p.value = v ? 1.0f : 0.0f;
}
void Animator::AddFloat(std::string name, float v) {
    auto& p = Param(name, Parameter::Kind::Float);
    p.defaultValue = p.value = v;
}
void Animator::AddTrigger(std::string name) {
    Param(name, Parameter::Kind::Trigger);
}

void Animator::SetBool(std::string_view name, bool v) {
    Param(name, Parameter::Kind::Bool).value = v ? 1.0f : 0.0f;
}
bool Animator::GetBool(std::string_view name) const {
    auto* p = FindParam(name);
    return p && p->value != 0;
}
void Animator::SetFloat(std::string_view name, float v) {
    Param(name, Parameter::Kind::Float).value = v;
}
float Animator::GetFloat(std::string_view name) const {
    auto* p = FindParam(name);
    return p ? p->value : 0.0f;
}
void Animator::SetTrigger(std::string_view name) {
    Param(name, Parameter::Kind::Trigger).value = 1;
}
void Animator::ResetTrigger(std::string_view name) {
    Param(name, Parameter::Kind::Trigger).value = 0;
}
bool Animator::IsTriggerSet(std::string_view name) const {
    return GetBool(name);
}

const std::string& Animator::CurrentState() const {
    static const std::string none;
    return current >= 0 ? states[static_cast<size_t>(current)].name : none;
}

float Animator::NormalizedTime() const {
    if (current < 0) return 0;
    float len = states[static_cast<size_t>(current)].length;
    // A state without length counts as finished, which also avoids dividing by zero.
    return len > 0 ? time / len : 1.0f;
}

bool Animator::OnStateEnd(std::string_view state, std::function<void()> callback) {
    State* s = FindState(state);
    if (!s) return false;
    s->onEnd = std::move(callback);
    return true;
}

AnimatorPose Animator::StatePose() const {
    if (current < 0) return pose;
    const State& s = states[static_cast<size_t>(current)];
    float t = s.length > 0 ? time / s.length : 1.0f;
    // A loop wraps its time: length 2 at time 5 gives t = 0.5. A non-looping state runs past 1
    // instead, and Lerp clamps it to hold the end pose.
    if (s.loop && s.length > 0) t = std::fmod(time, s.length) / s.length;
    return AnimatorPose::Lerp(entryPose, s.to, t);
}

// The index must be valid. Entering the current state again restarts it, since nothing here
// compares the old index with the new one.
void Animator::Enter(int index, float normalizedTime, float blend) {
    const State& s = states[static_cast<size_t>(index)];
    blendFrom = pose;
    // Read before the pose is overwritten below: a state without its own start pose continues from
    // what is drawn now, even halfway through another blend.
    entryPose = s.from.value_or(pose);
    current = index;
    time = Clamp01(normalizedTime) * s.length;
    endReported = false;
    blendDuration = blend;
    blendTime = 0;
    // A blend begins on the old pose and leaves the mixing to Advance; without one the new state's
    // pose shows at once.
    pose = blend > 0 ? blendFrom : StatePose();
}

bool Animator::Play(std::string_view state, float normalizedTime) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) {
            Enter(static_cast<int>(i), normalizedTime, 0);
            return true;
        }
    GetWorld().Log(LogLevel::Error,
                   "animator on '" + GetNode().Path() + "' has no state '" + std::string(state) + "'");
    return false;
}

bool Animator::CrossFade(std::string_view state, float normalizedDuration) {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == state) {
            // The fraction becomes seconds: 0.25 of a state 2 seconds long blends for 0.5. For a
            // state of length 0 the blend is 0 too, so the switch is immediate.
            Enter(static_cast<int>(i), 0, std::max(0.0f, normalizedDuration) * states[i].length);
            return true;
        }
    GetWorld().Log(LogLevel::Error,
                   "animator on '" + GetNode().Path() + "' has no state '" + std::string(state) + "'");
    return false;
}

// Transitions are tried in the order they were added and the first that passes wins. One whose
// parameter was never declared or set is skipped, even with IfNot.
void Animator::EvaluateTransitions() {
    for (const Transition& t : transitions) {
        const std::string& cur = CurrentState();
        if (!t.from.empty() && t.from != cur) continue;
        auto it = parameters.find(t.parameter);
        if (it == parameters.end()) continue;
        Parameter& p = it->second;
        // From any state into the current one only on a trigger: it is consumed, so it
        // restarts the state once; a bool or float would restart it every frame.
        if (t.from.empty() && t.to == cur && p.kind != Parameter::Kind::Trigger) continue;
        bool pass = false;
        switch (t.mode) {
        case ConditionMode::If:
            pass = p.value != 0;
            break;
        case ConditionMode::IfNot:
            pass = p.value == 0;
            break;
        case ConditionMode::Greater:
            pass = p.value > t.threshold;
            break;
        case ConditionMode::Less:
            pass = p.value < t.threshold;
            break;
        }
        if (!pass) continue;
        // Consumed whatever the condition mode, and before the state is entered; the trigger is
        // spent even if the target state turns out to be unknown.
        if (p.kind == Parameter::Kind::Trigger) p.value = 0;
        if (t.duration > 0)
            CrossFade(t.to, t.duration);
        else
            Play(t.to);
        return; // one transition per update
    }
}

void Animator::Advance(float seconds) {
    // The default state is entered before transitions are tested, so those leaving it can already
    // pass in the first update.
    if (current < 0 && defaultState >= 0) Enter(defaultState, 0, 0);
    EvaluateTransitions();
    if (current < 0) return;
    // A negative speed holds the state still rather than playing it backwards.
    float dt = std::max(0.0f, seconds * speed);
    time += dt;
    if (blendDuration > 0) blendTime = std::min(blendTime + dt, blendDuration);
    AnimatorPose target = StatePose();
    // The target keeps moving during a blend, so the mix runs from a fixed old pose towards the
    // new state's pose at its present time.
    pose = blendDuration > 0 && blendTime < blendDuration
               ? AnimatorPose::Lerp(blendFrom, target, blendTime / blendDuration)
               : target;

    const State& s = states[static_cast<size_t>(current)];
    // The small tolerance lets a sum of frame times that rounds just below the length still end
    // the state in this frame.
    if (!s.loop && !endReported && time + 1e-6f >= s.length) {
        // Set before the callbacks run: Enter clears it, so finding it false afterwards shows that
        // a callback entered a state, even this same one.
        endReported = true;
        int was = current;
        std::string name = s.name;
        std::string next = s.next;
        // Copied: the callback may add states, which would move `s`.
        std::function<void()> onEnd = s.onEnd;
        if (onEnd) onEnd();
        stateEnded.Invoke(name);
        if (current == was && !endReported) return; // the callback re-entered this state
        // Followed only if the callbacks left the machine where it was; a state they chose wins
        // over next. Time beyond the old state's end is dropped, as the next one starts at 0.
        if (current == was && !next.empty()) Play(next);
    }
}

void Animator::Reset() {
    for (auto& [name, p] : parameters)
        p.value = p.kind == Parameter::Kind::Trigger ? 0 : p.defaultValue;
    // Cleared before Enter, so a default state without a start pose begins from the neutral pose
    // and not from where the last run stopped.
    pose = {};
    current = -1;
    if (defaultState >= 0) Enter(defaultState, 0, 0);
}

void Animator::OnEnable() {
    // The node holds a pointer to the member, so later changes of the pose need no further call.
    GetNode().drawPose = &pose;
    // The first enabling keeps parameters a scene set while building it.
    if (wasDisabled)
        Reset();
    else if (current < 0 && defaultState >= 0)
        Enter(defaultState, 0, 0);
    wasDisabled = false;
}

void Animator::OnDisable() {
    wasDisabled = true;
    // Cleared only while it is still this animator's pose, so a pointer set by another one on the
    // same node survives.
    if (GetNode().drawPose == &pose) GetNode().drawPose = nullptr;
}

void Animator::LateUpdate() {
    const Time& t = GetTime();
    Advance(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
}

} // namespace engine
