/*
 * Runs the life of a node tree and its components. Register puts a component on its step lists,
 * then calls OnCreate at once or queues it until the outermost build ends. Refresh alone sends
 * OnEnable and OnDisable, by comparing the state that should hold with enableNotified. Destroy
 * marks and queues; ProcessDestroyed later runs the last hooks and frees the objects. A removed
 * component leaves a null in the step lists, closed up at the end of ProcessDestroyed, so passes
 * by index survive hooks that change the tree.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <exception>

#include "engine/PhysicsScene.h"
#include "engine/Prefab.h"
#include "engine/World.h"

namespace engine {

namespace {
// Gives the list and slot index of a step bit: 0 for update, 1 for late, 2 for anything else,
// which here means fixed.
constexpr int StepIndex(uint8_t step) {
    return step == detail::StepUpdate ? 0 : step == detail::StepLate ? 1 : 2;
}
} // namespace

Scene::Scene(World& w, std::string sceneName)
    : world(&w), name(std::move(sceneName)), root(new Node(*this, "")),
      routines(w.GetTime(), [this](std::string_view text) { Report(LogLevel::Error, std::string(text)); }),
      physics(std::make_unique<PhysicsScene>(*this)) {}

Scene::~Scene() {
    TearDown();
}

void Scene::TearDown() {
    // Destroy marks and queues without removing the child, so the indexes hold during this loop.
    for (int i = 0; i < root->ChildCount(); ++i)
        Destroy(*root->GetChild(i));
    ProcessDestroyed();
    // Whatever the OnDestroy hooks made in the meantime goes without hooks.
    root->children.clear();
    // Destroy refuses the root, so its components are taken off the lists here, without hooks.
    for (auto& c : root->components)
        Unregister(*c);
    root->components.clear();
    delayedCalls.clear();
}

void Scene::Report(LogLevel level, std::string text) {
    world->Log(level, text);
}

template <class F> void Scene::Call(Component& c, const char* moment, F&& f) {
    // An error inside one hook ends that hook only; the frame goes on.
    try {
        f();
    } catch (const std::exception& e) {
        // Reads the component after its hook has run. This works because Destroy leaves the
        // freeing to ProcessDestroyed.
        Report(LogLevel::Error, std::string(moment) + " of '" + c.node->Path() + "' failed: " + e.what());
    } catch (...) {
        Report(LogLevel::Error, std::string(moment) + " of '" + c.node->Path() + "' failed");
    }
}

Node& Scene::CreateNode(std::string nodeName, Node* parent) {
    // A null parent, or one from another scene, falls back to the root.
    if (!parent || parent->scene != this) parent = root.get();
    std::unique_ptr<Node> node(new Node(*this, std::move(nodeName)));
    node->parent = parent;
    node->activeInHierarchy = parent->activeInHierarchy;
    Node& ref = *node;
    parent->children.push_back(std::move(node));
    // A node made below one that is going goes with it. Register then marks its components as
    // destroying, so they get no OnCreate.
    if (parent->pendingDestroy) ref.pendingDestroy = true;
    return ref;
}

void Scene::Register(Component& c) {
    for (uint8_t step : {detail::StepUpdate, detail::StepLate, detail::StepFixed}) {
        if (!(c.steps & step)) continue;
        auto& list = stepLists[StepIndex(step)];
        // The slot remembers the index, so Unregister can blank the entry without a search. A
        // component with several step bits has a slot in each list.
        c.slot[StepIndex(step)] = static_cast<int32_t>(list.size());
        list.push_back(&c);
    }
    byType[c.type].push_back(&c);
    if (c.node->pendingDestroy) c.destroying = true;
    if (buildDepth > 0) {
        c.inBuild = true;
        buildQueue.push_back(&c);
        return;
    }
    // On an inactive node OnCreate waits until OnActivationChanged makes the node active.
    if (c.node->activeInHierarchy && !c.destroying) {
        // Set before the hook, so a hook that switches its node off and on cannot cause a second
        // OnCreate.
        c.created = true;
        Call(c, "OnCreate", [&] { c.OnCreate(); });
        Refresh(c);
    }
}

void Scene::Unregister(Component& c) {
    for (int i = 0; i < 3; ++i)
        if (c.slot[i] >= 0) {
            // Blanked rather than erased, because a Run pass may be walking this list and the
            // slots of other components must stay right.
            stepLists[i][static_cast<size_t>(c.slot[i])] = nullptr;
            c.slot[i] = -1;
            stepListsDirty = true;
        }
    auto it = byType.find(c.type);
    if (it != byType.end()) std::erase(it->second, &c);
    // Blanked in place for the same reason: RunStarts walks this queue by index while hooks run.
    if (c.startQueued)
        std::replace(pendingStart.begin(), pendingStart.end(), &c, static_cast<Component*>(nullptr));
    if (c.inBuild) std::replace(buildQueue.begin(), buildQueue.end(), &c, static_cast<Component*>(nullptr));
    if (c.enlistments > 0) {
        // Freed without OnDisable (the scene is going): take it off every list.
        for (auto& [kind, list] : enlisted)
            std::erase(list, &c);
        c.enlistments = 0;
    }
    // Routines and delayed calls hold a raw pointer to their owner, so they must be dropped before
    // it is freed.
    routines.StopAll(&c);
    CancelInvokes(&c);
}

void Scene::Refresh(Component& c) {
    // When a running component's node goes inactive, this turns false while enableNotified is
    // still true, so OnDisable runs once. A second Refresh finds the two equal and does nothing.
    bool should = c.created && c.enabled && !c.destroying && c.node->activeInHierarchy;
    if (should == c.enableNotified) return;
    // Set before the hook, so a Refresh made from inside it compares against the new state.
    c.enableNotified = should;
    if (should) {
        // Start runs once in a component's life; enabling it again later does not queue it.
        if (!c.started && !c.startQueued) {
            c.startQueued = true;
            pendingStart.push_back(&c);
        }
        Call(c, "OnEnable", [&] { c.OnEnable(); });
    } else {
        Call(c, "OnDisable", [&] { c.OnDisable(); });
    }
}

void Scene::CreateAndRefresh(const std::vector<Component*>& list) {
    // Every OnCreate first, then every OnEnable, so all singletons exist before any
    // OnEnable looks for one.
    for (Component* c : list)
        if (c && !c->created && !c->destroying && c->node->activeInHierarchy) {
            c->created = true;
            Call(*c, "OnCreate", [&] { c->OnCreate(); });
        }
    // Refresh looks at the current state, so a component that an OnCreate hook disabled or
    // destroyed gets no OnEnable.
    for (Component* c : list)
        if (c && c->created) Refresh(*c);
}

void Scene::OnActivationChanged(Node& top, bool nowActive) {
    // Flip the flags of the whole affected subtree first, then run the hooks on a gathered
    // list, so a hook that changes the tree cannot disturb the walk.
    std::vector<Component*> affected;
    auto flip = [&](auto& self, Node& n) -> void {
        n.activeInHierarchy = nowActive;
        for (auto& c : n.components)
            affected.push_back(c.get());
        // A child switched off itself is inactive either way, so its whole subtree is left alone.
        for (auto& child : n.children)
            if (child->activeSelf) self(self, *child);
    };
    flip(flip, top);
    if (nowActive) {
        if (buildDepth > 0) {
            // Not-yet-created components wait for the end of the build like new ones.
            for (Component* c : affected)
                if (!c->created && !c->inBuild) {
                    // inBuild also keeps a component from being queued twice when its node is
                    // toggled during the build.
                    c->inBuild = true;
                    buildQueue.push_back(c);
                }
            for (Component* c : affected)
                if (c->created) Refresh(*c);
        } else {
            CreateAndRefresh(affected);
        }
    } else {
        for (Component* c : affected)
            Refresh(*c);
        // Routines end after the OnDisable hooks, so those hooks can still see them running.
        routines.StopInactive();
    }
}

void Scene::BeginBuild() {
    ++buildDepth;
}

void Scene::EndBuild() {
    // Builds nest, and only the outermost end empties the queue. A prefab that instantiates
    // another takes buildDepth through 1, 2, 1, 0, and the hooks of both run at 0. An end without
    // a begin is ignored.
    if (buildDepth == 0 || --buildDepth > 0) return;
    std::vector<Component*> list;
    // Swapped out, so a build begun by one of the hooks below fills a fresh queue.
    list.swap(buildQueue);
    for (Component* c : list)
        if (c) c->inBuild = false;
    CreateAndRefresh(list);
}

Node& Scene::Instantiate(const Prefab& prefab, Node* parent) {
    BeginBuild();
    Node& top = CreateNode(prefab.Name(), parent);
    try {
        prefab.Build(top);
    } catch (const std::exception& e) {
        Report(LogLevel::Error, "prefab '" + prefab.Name() + "' failed: " + e.what());
    }
    // Also reached when the builder throws a std::exception: the depth is restored, and the nodes
    // made so far are kept and get their hooks.
    EndBuild();
    return top;
}

void Scene::MarkDestroying(Node& node) {
    node.pendingDestroy = true;
    for (auto& c : node.components)
        c->destroying = true;
    for (auto& child : node.children)
        MarkDestroying(*child);
}

void Scene::Destroy(Node& node) {
    // A second call, or one for a node below another that is already going, ends here, so a node
    // is queued at most once.
    if (&node == root.get() || node.scene != this || node.pendingDestroy) return;
    MarkDestroying(node);
    destroyQueue.push_back(&node);
    // The node leaves the frame now: no steps, no routines, no delayed calls.
    routines.StopInactive();
}

void Scene::Destroy(Component& c) {
    if (c.destroying || c.node->scene != this) return;
    // Enough to keep the component out of later steps. OnDisable and OnDestroy follow in
    // ProcessDestroyed.
    c.destroying = true;
    componentDestroyQueue.push_back(&c);
    routines.StopAll(&c);
}

void Scene::ProcessDestroyed() {
    // Hooks may destroy more, so this goes on until both queues are empty.
    while (!destroyQueue.empty() || !componentDestroyQueue.empty()) {
        std::vector<Component*> comps;
        // Components go before nodes, because freeing a node would also free components that this
        // queue still points to.
        comps.swap(componentDestroyQueue);
        for (Component* c : comps) {
            // With destroying set, Refresh can only disable: it sends OnDisable if the component
            // was enabled.
            Refresh(*c);
            // A component whose OnCreate was never called gets no OnDestroy either.
            if (c->created) Call(*c, "OnDestroy", [&] { c->OnDestroy(); });
            Unregister(*c);
            auto& list = c->node->components;
            list.erase(std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == c; }));
        }

        std::vector<Node*> nodes;
        nodes.swap(destroyQueue);
        // A node whose ancestor is also going is removed with that ancestor.
        std::erase_if(nodes, [](Node* n) { return n->parent && n->parent->pendingDestroy; });
        for (Node* top : nodes) {
            std::vector<Component*> all;
            auto gather = [&](auto& self, Node& n) -> void {
                // Nodes moved below `top` after it was destroyed go with it.
                n.pendingDestroy = true;
                for (auto& c : n.components) {
                    c->destroying = true;
                    all.push_back(c.get());
                }
                for (auto& child : n.children)
                    self(self, *child);
            };
            gather(gather, *top);
            // OnDisable runs for the whole subtree before the first OnDestroy, so a component
            // being destroyed finds its neighbours already disabled.
            for (Component* c : all)
                Refresh(*c);
            for (Component* c : all)
                if (c->created) Call(*c, "OnDestroy", [&] { c->OnDestroy(); });
            auto& siblings = top->parent->children;
            auto it =
                std::find_if(siblings.begin(), siblings.end(), [&](const auto& p) { return p.get() == top; });
            // Taken out of the parent's list before it is freed, so destructors find a list
            // without an empty entry.
            std::unique_ptr<Node> doomed = std::move(*it);
            siblings.erase(it);
            doomed.reset(); // unregisters every component below
        }
    }
    // Closing {A, null, B} to {A, B} moves B from slot 2 to 1, so the slots are renumbered. The
    // Run passes fix their count up front, so this must not happen inside one of them.
    if (stepListsDirty) {
        for (int i = 0; i < 3; ++i) {
            auto& list = stepLists[i];
            std::erase(list, nullptr);
            for (size_t k = 0; k < list.size(); ++k)
                list[k]->slot[i] = static_cast<int32_t>(k);
        }
        stepListsDirty = false;
    }
    std::erase_if(delayedCalls, [](const DelayedCall& d) { return d.cancelled; });
}

void Scene::RunStarts() {
    // Components enabled during a Start also start in this pass.
    for (size_t i = 0; i < pendingStart.size(); ++i) {
        Component* c = pendingStart[i];
        if (!c) continue;
        // Cleared before the checks, so a component skipped here can be queued again by Refresh.
        c->startQueued = false;
        pendingStart[i] = nullptr;
        if (!c->enableNotified || c->destroying || c->started) {
            // Disabled again before its first frame: it starts when next enabled.
            continue;
        }
        // Set before the hook, so a Start that throws is not tried again.
        c->started = true;
        Call(*c, "Start", [&] { c->Start(); });
    }
    pendingStart.clear();
}

void Scene::RunFixedUpdate() {
    auto& list = stepLists[2];
    // The count is fixed up front: components registered during the pass go to the end of the list
    // and wait for the next one. Entries are read by index, because the list may move as it grows.
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        Component* c = list[i];
        if (c && c->enableNotified && c->started && !c->destroying)
            Call(*c, "FixedUpdate", [&] { c->FixedUpdate(); });
    }
}

void Scene::RunUpdate() {
    auto& list = stepLists[0];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        Component* c = list[i];
        // Being enabled is not enough: a component enabled since the last RunStarts gets no Update
        // before its Start.
        if (c && c->enableNotified && c->started && !c->destroying) Call(*c, "Update", [&] { c->Update(); });
    }
}

void Scene::RunLateUpdate() {
    auto& list = stepLists[1];
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        Component* c = list[i];
        // Tested again for this pass, because an Update may have disabled or destroyed the
        // component in the same frame.
        if (c && c->enableNotified && c->started && !c->destroying)
            Call(*c, "LateUpdate", [&] { c->LateUpdate(); });
    }
}

void Scene::AddDelayedCall(Component& owner, std::function<void()> call, double seconds, double repeat) {
    if (owner.destroying || !call) return;
    const Time& t = world->GetTime();
    // A negative delay counts as 0, and a negative repeat means the call runs once. Added in frame
    // 10 at time 5 with 0.5 seconds, it is due at 5.5 and no earlier than frame 11.
    delayedCalls.push_back(
        {&owner, std::move(call), t.time + std::max(0.0, seconds), repeat, t.frameCount + 1});
    ++owner.invokeCount;
}

void Scene::CancelInvokes(const Component* owner) {
    if (owner->invokeCount == 0) return;
    for (auto& d : delayedCalls)
        if (d.owner == owner && !d.cancelled) {
            // Flagged rather than erased, because RunDelayedCalls may be walking the list. Flagged
            // entries are removed at the end of that pass or of ProcessDestroyed.
            d.cancelled = true;
            --d.owner->invokeCount;
        }
}

bool Scene::HasDelayedCalls(const Component* owner) const {
    return owner->invokeCount > 0;
}

void Scene::RunDelayedCalls() {
    if (delayedCalls.empty()) return;
    const Time& t = world->GetTime();
    // Calls added by a call wait for a later frame (earliestFrame), so the loop ends.
    for (size_t i = 0; i < delayedCalls.size(); ++i) {
        DelayedCall& d = delayedCalls[i];
        if (d.cancelled || d.owner->destroying || t.frameCount < d.earliestFrame || t.time + 1e-7 < d.due)
            continue;
        // The owner and the function are taken out of d, because the call may add entries and move
        // the list, which would leave d dangling.
        Component* owner = d.owner;
        std::function<void()> call;
        if (d.repeat >= 0) {
            call = d.call; // kept for the next round
            // Counts on from the old due time, so small delays do not add up: due 2.0 with repeat
            // 0.5 gives 2.5 even if run at 2.01.
            d.due += std::max(d.repeat, 0.0);
            // After a long gap, missed rounds are dropped. Due 2.0 with repeat 0.5 at time 4
            // becomes 4, not a burst of late calls.
            if (d.due < t.time) d.due = t.time;
            d.earliestFrame = t.frameCount + 1;
        } else {
            call = std::move(d.call);
            // Flagged before the call runs, so a CancelInvokes made inside it does not lower the
            // count a second time.
            d.cancelled = true;
            --owner->invokeCount;
        }
        Call(*owner, "delayed call", [&] { call(); });
    }
    std::erase_if(delayedCalls, [](const DelayedCall& d) { return d.cancelled; });
}

template <class F> void Scene::ForEachRunning(F&& f) {
    // Gathered first, so hooks may change the tree. The state is checked again before each call,
    // since an earlier hook may have disabled or destroyed the component.
    std::vector<Component*> list;
    root->Walk(
        [&](Node& n) {
            for (auto& c : n.components)
                if (c->enableNotified && !c->destroying) list.push_back(c.get());
        },
        false);
    for (Component* c : list)
        if (c->enableNotified && !c->destroying) f(*c);
}

void Scene::SendApplicationFocus(bool hasFocus) {
    ForEachRunning(
        [&](Component& c) { Call(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(hasFocus); }); });
}

void Scene::SendApplicationPause(bool paused) {
    ForEachRunning(
        [&](Component& c) { Call(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); }); });
}

void Scene::SendApplicationQuit() {
    ForEachRunning([&](Component& c) { Call(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
}

void Scene::Enlist(Component& c, std::type_index kind) {
    auto& list = enlisted[kind];
    // Enlisting twice has no effect, which keeps enlistments equal to the number of lists that
    // hold the component.
    if (std::find(list.begin(), list.end(), &c) != list.end()) return;
    list.push_back(&c);
    ++c.enlistments;
}

void Scene::Delist(Component& c, std::type_index kind) {
    auto it = enlisted.find(kind);
    if (it == enlisted.end()) return;
    auto at = std::find(it->second.begin(), it->second.end(), &c);
    if (at == it->second.end()) return;
    // Erasing keeps the order of the rest, on which the stable order of trigger callbacks depends.
    it->second.erase(at);
    --c.enlistments;
}

int Scene::StepListSize(uint8_t step) const {
    const auto& list = stepLists[StepIndex(step)];
    // Nulls left by Unregister are not counted, so the result is right before the list is closed
    // up too.
    return static_cast<int>(
        std::count_if(list.begin(), list.end(), [](Component* c) { return c != nullptr; }));
}

} // namespace engine
