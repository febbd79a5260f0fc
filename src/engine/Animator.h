#pragma once
// A small state machine standing in for authored animations: named states with lengths,
// bool/trigger/float parameters with transitions, Play and CrossFade, and callbacks when
// a state ends. The visible effect of a state is a tween of a pose (alpha, scale, offset):
// while the animator runs, its node and subtree are drawn with it (offset added to the
// position, scale multiplied in, alpha over meshes and UI alike) and UI is hit where it is
// drawn; nothing copies it into the transform. What a state looks like is scene data.
//
// Advances after Update (in LateUpdate) by game time, or real time with useUnscaledTime.
// Like the animators it stands in for, it goes back to its default state with default
// parameters each time it is enabled again. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"

namespace engine {

struct AnimatorPose {
    float alpha = 1;
    Vector3 scale{1, 1, 1};
    Vector3 offset;
    bool operator==(const AnimatorPose&) const = default;
    static AnimatorPose Lerp(const AnimatorPose& a, const AnimatorPose& b, float t);
};

class Animator final : public Component {
  public:
    struct State {
        std::string name;
        float length = 0; // seconds; a state of length 0 ends in the first update after entry
        bool loop = false;
        // Where the pose starts on entry; without it the state starts from the current pose.
        std::optional<AnimatorPose> from;
        // The pose the state reaches at its end (and holds).
        AnimatorPose to;
        // Entered when a non-looping state ends; empty stays in the state.
        std::string next;
        std::function<void()> onEnd;
    };

    enum class ConditionMode { If, IfNot, Greater, Less };
    struct Transition {
        // Empty: from any state; into the current state itself only on a trigger, which then
        // restarts it.
        std::string from;
        std::string to;
        std::string parameter; // bool, trigger (If consumes it) or float
        ConditionMode mode = ConditionMode::If;
        float threshold = 0;
        // Cross-fade length as a fraction of the target state's length; 0 switches at once.
        float duration = 0;
    };

    bool useUnscaledTime = false;
    float speed = 1;

    // The first state added is the default one.
    State& AddState(std::string name, float length, AnimatorPose to = {}, bool loop = false);
    State* FindState(std::string_view name);
    void SetDefaultState(std::string_view name);
    void AddTransition(Transition transition);
    // Declares a parameter with its default (Set* also declares one on first use).
    void AddBool(std::string name, bool defaultValue = false);
    void AddFloat(std::string name, float defaultValue = 0);
    void AddTrigger(std::string name);

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    // Stays set until a transition consumes it or ResetTrigger.
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    bool IsTriggerSet(std::string_view name) const;

    // Enters the state at once at the given point (0..1 of its length). False, and an error
    // reported, for an unknown state.
    bool Play(std::string_view state, float normalizedTime = 0);
    // Enters the state, blending the pose over normalizedDuration × its length.
    bool CrossFade(std::string_view state, float normalizedDuration);

    const std::string& CurrentState() const;
    bool IsInState(std::string_view name) const { return CurrentState() == name; }
    // Time in the current state as a fraction of its length (may pass 1 in a held state).
    float NormalizedTime() const;
    bool IsInTransition() const { return blendDuration > 0 && blendTime < blendDuration; }
    AnimatorPose Pose() const { return pose; }

    // Called with the state's name when a non-looping state ends (after its own onEnd).
    Event<const std::string&> stateEnded;
    // Shorthand for FindState(name)->onEnd; false for an unknown state.
    bool OnStateEnd(std::string_view state, std::function<void()> callback);

    // Moves the machine on by `seconds` (LateUpdate does this with the frame's time).
    void Advance(float seconds);

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

  private:
    struct Parameter {
        enum class Kind { Bool, Float, Trigger } kind;
        float value = 0;
        float defaultValue = 0;
    };
    Parameter& Param(std::string_view name, Parameter::Kind kind);
    const Parameter* FindParam(std::string_view name) const;
    void Enter(int index, float normalizedTime, float blend);
    void EvaluateTransitions();
    AnimatorPose StatePose() const;
    void Reset();

    std::vector<State> states;
    std::vector<Transition> transitions;
    std::unordered_map<std::string, Parameter> parameters;
    int defaultState = -1;
    int current = -1;
    float time = 0;
    bool endReported = false;
    AnimatorPose entryPose;
    AnimatorPose blendFrom;
    float blendTime = 0;
    float blendDuration = 0;
    AnimatorPose pose;
    bool wasDisabled = false;
};

} // namespace engine
