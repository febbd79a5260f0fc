#pragma once
// A scene: the node tree under an invisible root, the per-step lists of components, the
// routines and delayed calls of its components, and the safe point at which destroyed
// nodes are removed. Made and driven by World. Main thread only.
//
// Tree changes are always safe while the engine walks: steps walk flat lists that only
// grow at the end (new components join the next frame), messages and activation gather
// their targets first, and removal waits for the safe point at the end of the frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "base/ServiceRegistry.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/RoutineScheduler.h"

namespace engine {

class World;
class Prefab;
class PhysicsScene;

class Scene {
  public:
    Scene(World& world, std::string name);
    // Destroys every node, running OnDisable and OnDestroy as at the safe point.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name; }
    World& GetWorld() const { return *world; }
    // The invisible root; its children are the scene's top nodes. Never destroyed.
    Node& Root() { return *root; }
    const Node& Root() const { return *root; }

    // A new node under `parent` (the root when null), active, last among its siblings.
    Node& CreateNode(std::string nodeName, Node* parent = nullptr);
    // "a/b/c" from the root.
    Node* Find(std::string_view path) const { return root->Find(path); }
    // The first live component of type T (of its exact type first, which is a hash look-up;
    // then any subclass, depth first). Singletons publish themselves in OnCreate instead
    // where lookups are frequent.
    template <class T> T* FindObjectOfType(bool includeInactive = false) const;

    // Removal at the next safe point; see Node::Destroy and Component::Destroy.
    void Destroy(Node& node);
    void Destroy(Component& component);

    // While a build is open, components added wait: when the outermost build closes, every
    // waiting component on an active node gets OnCreate (all of them, in the order added),
    // and then OnEnable. So values set after AddComponent are in place for OnCreate, and
    // every singleton of the build is published before any OnEnable runs.
    void BeginBuild();
    void EndBuild();
    bool Building() const { return buildDepth > 0; }
    // Builds a prefab's tree under `parent` (the root when null) inside a build and
    // returns its top node.
    Node& Instantiate(const Prefab& prefab, Node* parent = nullptr);

    // The services and links its builders handed in (see docs/engine.md, "Wiring"). Made with
    // the scene, so it is the current registry while the scene is the newest one alive.
    base::ServiceRegistry& Services() { return services; }
    const base::ServiceRegistry& Services() const { return services; }

    RoutineScheduler& Routines() { return routines; }
    PhysicsScene& GetPhysics() { return *physics; }
    const PhysicsScene& GetPhysics() const { return *physics; }

    // Components of a kind that list themselves while enabled (cameras, renderers,
    // colliders), in the order they were enabled; renderers and ray casts read these
    // instead of walking the tree.
    void Enlist(Component& c, std::type_index kind);
    void Delist(Component& c, std::type_index kind);
    template <class T, class F> void ForEachEnlisted(F&& f) const;
    template <class T> int EnlistedCount() const;

    // --- driven by World::Step, in this order ---
    void RunStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunDelayedCalls();
    void ResumeRoutines() { routines.ResumeReady(); }
    void RunLateUpdate();
    // The safe point: removes destroyed nodes and components, compacts the step lists.
    void ProcessDestroyed();
    // Application moments, to every component enabled on an active node.
    void SendApplicationFocus(bool hasFocus);
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

    // Counts, for tests and the bench.
    int StepListSize(uint8_t step) const;

  private:
    friend class Node;
    friend class Component;
    friend class World;

    struct DelayedCall {
        Component* owner;
        std::function<void()> call;
        double due;
        double repeat; // < 0: once
        int64_t earliestFrame;
        bool cancelled = false;
    };

    void Register(Component& c);
    void Unregister(Component& c);
    // Runs OnEnable/OnDisable if whether c should run has changed.
    void Refresh(Component& c);
    void CreateAndRefresh(const std::vector<Component*>& list);
    void OnActivationChanged(Node& top, bool nowActive);
    void MarkDestroying(Node& node);
    void CancelInvokes(const Component* owner);
    void AddDelayedCall(Component& owner, std::function<void()> call, double seconds, double repeat);
    bool HasDelayedCalls(const Component* owner) const;
    template <class F> void Call(Component& c, const char* moment, F&& f);
    void Report(LogLevel level, std::string text);
    template <class F> void ForEachRunning(F&& f);
    void TearDown();

    // First: the scene's components may reach their services until the last of them is gone.
    base::ServiceRegistry services;
    World* world;
    std::string name;
    std::unique_ptr<Node> root;
    RoutineScheduler routines;
    std::vector<Component*> stepLists[3];
    bool stepListsDirty = false;
    std::vector<Component*> pendingStart;
    std::vector<Component*> buildQueue;
    int buildDepth = 0;
    std::vector<Node*> destroyQueue;
    std::vector<Component*> componentDestroyQueue;
    std::vector<DelayedCall> delayedCalls;
    std::unordered_map<std::type_index, std::vector<Component*>> byType;
    std::unordered_map<std::type_index, std::vector<Component*>> enlisted;
    std::unique_ptr<PhysicsScene> physics;
};

template <class T, class F> void Scene::ForEachEnlisted(F&& f) const {
    auto it = enlisted.find(typeid(T));
    if (it == enlisted.end()) return;
    // By index: a callback may enable or disable others of the kind.
    for (size_t i = 0; i < it->second.size(); ++i)
        f(*static_cast<T*>(it->second[i]));
}

template <class T> int Scene::EnlistedCount() const {
    auto it = enlisted.find(typeid(T));
    return it == enlisted.end() ? 0 : static_cast<int>(it->second.size());
}

template <class T> T* Scene::FindObjectOfType(bool includeInactive) const {
    auto it = byType.find(typeid(T));
    if (it != byType.end())
        for (Component* c : it->second)
            if (!c->destroying && (includeInactive || c->node->activeInHierarchy)) return static_cast<T*>(c);
    return root->GetComponentInChildren<T>(includeInactive);
}

} // namespace engine
