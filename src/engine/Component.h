#pragma once
// Base of every behaviour attached to a node. Main thread only.
//
// Life cycle, as World::Step and the scene call it:
//   OnCreate   once, when the component first sits on a node active in the hierarchy
//              (at AddComponent, or at the end of a scene/prefab build, or at the
//              first activation of its node)
//   OnEnable   each time it becomes enabled on an active node (after OnCreate)
//   Start      once, at the beginning of the first frame in which it is enabled
//   FixedUpdate, Update, LateUpdate   every fixed step / frame while enabled on an active
//              node and started
//   OnDisable  each time it stops being enabled on an active node (also before OnDestroy)
//   OnDestroy  once, at the safe point after Destroy, if OnCreate ran
//   OnApplicationFocus/Pause/Quit   sent by World to components enabled on active nodes
//
// Steps are opt-in: only the step functions a class overrides are called at all.

#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeindex>

namespace base {
class ServiceRegistry;
}

namespace engine {

class Node;
class Scene;
class World;
class Time;
class Input;
class Random;
class BoxCollider;
class Routine;
class RoutineHandle;

class Component {
  public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Node& GetNode() const { return *node; }
    Scene& GetScene() const;
    World& GetWorld() const;
    Time& GetTime() const;
    Input& GetInput() const;
    Random& GetRandom() const;
    // The scene's services and links, handed in when it was built.
    base::ServiceRegistry& Services() const;

    bool Enabled() const { return enabled; }
    // Calls OnEnable/OnDisable at once when this changes whether the component runs.
    void SetEnabled(bool value);
    // Enabled, on a node active in the hierarchy, created and not being destroyed.
    bool IsActiveAndEnabled() const { return enableNotified; }
    bool IsDestroyed() const { return destroying; }

    // Same as on the node.
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Routines run on this component and end silently when its node is deactivated or
    // destroyed. Starting one on an inactive node starts nothing (the handle is not
    // running). The routine runs at once up to its first wait.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

    // Calls `call` once after `seconds` of game time (scaled); the call is dropped if the
    // component is destroyed first. Delayed calls fire whether or not the node is active.
    void Invoke(std::function<void()> call, double seconds);
    // Calls `call` after `seconds`, then every `repeatSeconds` (at least one frame apart).
    void InvokeRepeating(std::function<void()> call, double seconds, double repeatSeconds);
    void CancelInvoke();
    bool IsInvoking() const;

    // Removes this component at the next safe point (end of the frame).
    void Destroy();

    virtual void OnCreate() {}
    virtual void Start() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnApplicationFocus(bool hasFocus) { (void)hasFocus; }
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationQuit() {}
    virtual void OnDestroy() {}
    // Trigger volumes: called in the fixed step when another collider starts or stops
    // overlapping a trigger collider on this node (both sides are told).
    virtual void OnTriggerEnter(BoxCollider& other) { (void)other; }
    virtual void OnTriggerExit(BoxCollider& other) { (void)other; }

  private:
    friend class Node;
    friend class Scene;
    friend class RoutineScheduler;

    Node* node = nullptr;
    std::type_index type = typeid(Component);
    bool enabled = true;
    bool created = false;        // OnCreate ran
    bool enableNotified = false; // OnEnable ran without a matching OnDisable since
    bool started = false;
    bool startQueued = false;
    bool destroying = false;
    bool inBuild = false;     // waits for the end of a build before OnCreate
    uint8_t enlistments = 0;  // kinds of Scene::Enlist lists this component is on
    int32_t routineCount = 0; // running routines it owns (lets teardown skip the scan)
    int32_t invokeCount = 0;  // pending delayed calls
    uint8_t steps = 0;        // StepUpdate | StepLate | StepFixed
    int32_t slot[3] = {-1, -1, -1};
};

namespace detail {

inline constexpr uint8_t StepUpdate = 1, StepLate = 2, StepFixed = 4;

// Whether T overrides a step: &T::Update names Component's own function unless T (or a
// base between) declares one; a step that cannot be named from here (declared private)
// counts as overridden.
template <class T> constexpr uint8_t StepsOf() {
    uint8_t m = 0;
    if constexpr (requires { &T::Update; }) {
        if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) m |= StepUpdate;
    } else {
        m |= StepUpdate;
    }
    if constexpr (requires { &T::LateUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) m |= StepLate;
    } else {
        m |= StepLate;
    }
    if constexpr (requires { &T::FixedUpdate; }) {
        if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) m |= StepFixed;
    } else {
        m |= StepFixed;
    }
    return m;
}

} // namespace detail

} // namespace engine
