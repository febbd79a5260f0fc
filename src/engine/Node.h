#pragma once
// A node of the scene tree: name, activation, parent and ordered children, transform and
// components. Nodes are made by Scene::CreateNode or Node::CreateChild and owned by their
// parent; Destroy removes one at the next safe point. Main thread only.
//
// Space: left-handed, +x right, +y up, +z forward. Rotations compose as parent * local.

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Scene;
struct AnimatorPose;

enum class Space { Self, World };

class Node {
  public:
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& Name() const { return name; }
    void SetName(std::string value) { name = std::move(value); }
    Scene& GetScene() const { return *scene; }

    // Activation. Changing it runs OnEnable/OnDisable of the affected components at once;
    // deactivation also ends the routines of every component below.
    bool ActiveSelf() const { return activeSelf; }
    bool ActiveInHierarchy() const { return activeInHierarchy; }
    void SetActive(bool value);

    // Physics layer 0..31 (ray casts filter by a mask of layers); out-of-range values clamp.
    int Layer() const { return layer; }
    void SetLayer(int value) { layer = value < 0 ? 0 : (value > 31 ? 31 : value); }

    // Hierarchy. Parent() is null only for the scene's root node; a null parent given to
    // SetParent means the scene root. A node cannot move below itself or leave the scene.
    Node* Parent() const { return parent; }
    // Returns false (and changes nothing) for a move below itself, of the root, or of a
    // node being destroyed.
    bool SetParent(Node* newParent, bool worldPositionStays = true);
    Node& CreateChild(std::string childName);
    int ChildCount() const { return static_cast<int>(children.size()); }
    // Null when i is out of range.
    Node* GetChild(int i) const;
    int SiblingIndex() const;
    // Clamped to the parent's child range.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Node& ancestor) const;
    // "a/b/c" below this node, by names; the first match at each level; null if absent.
    // Inactive nodes are found too.
    Node* Find(std::string_view path) const;
    // "Root/child/…" from the scene root (for messages).
    std::string Path() const;

    // Transform.
    Vector3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vector3 p) { localPosition = p; }
    Quaternion LocalRotation() const { return localRotation; }
    void SetLocalRotation(Quaternion q) { localRotation = q.Normalized(); }
    Vector3 LocalEulerAngles() const { return localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { localRotation = Quaternion::Euler(degrees); }
    Vector3 LocalScale() const { return localScale; }
    void SetLocalScale(Vector3 s) { localScale = s; }

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // World scale, ignoring any skew that rotated, non-uniformly scaled parents make.
    Vector3 LossyScale() const;

    Matrix4x4 LocalMatrix() const { return Matrix4x4::TRS(localPosition, localRotation, localScale); }
    Matrix4x4 LocalToWorldMatrix() const;
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(Vector3 local) const { return LocalToWorldMatrix().MultiplyPoint3x4(local); }
    Vector3 InverseTransformPoint(Vector3 world) const {
        return WorldToLocalMatrix().MultiplyPoint3x4(world);
    }
    // Direction: rotation only. Vector: rotation and scale.
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Rotation().Inverse() * world; }
    Vector3 TransformVector(Vector3 local) const { return LocalToWorldMatrix().MultiplyVector(local); }
    Vector3 InverseTransformVector(Vector3 world) const { return WorldToLocalMatrix().MultiplyVector(world); }
    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }
    void Translate(Vector3 delta, Space relativeTo = Space::Self);

    // Where the node is drawn and hit on screen: the transform with the pose of the running
    // animator of the node and of each ancestor on top (its offset added to the position, its
    // scale multiplied in). Colliders and the plain transform ignore poses, so a key's shake
    // moves the key's picture, not where it is touched.
    Matrix4x4 DrawnLocalToWorldMatrix() const;
    // The product of those animators' alphas.
    float DrawnAlpha() const;
    // The pose of the animator running on this node; null when none runs.
    const AnimatorPose* DrawPose() const { return drawPose; }
    void Rotate(Vector3 eulerDegrees, Space relativeTo = Space::Self);

    // Components. AddComponent constructs T with the given arguments; see Component.h for
    // when its hooks run.
    template <class T, class... Args> T& AddComponent(Args&&... args);
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // This node first, then the subtree depth first in sibling order.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This node first, then each ancestor.
    template <class T> T* GetComponentInParent() const;
    int ComponentCount() const { return static_cast<int>(components.size()); }
    Component* GetComponentAt(int i) const;

    // Typed messages: calls `fn` on every component of this node that implements I.
    // Nodes inactive in the hierarchy receive nothing; disabled components do.
    // Returns the number of receivers.
    template <class I, class F> int SendMessage(F&& fn);
    // The same for this node and every active node below it. The receivers are gathered
    // first, so tree changes made by a receiver do not disturb the delivery.
    template <class I, class F> int BroadcastMessage(F&& fn);

    // Removes this node and its subtree at the next safe point; until then it runs no steps
    // and its routines have already ended.
    void Destroy();
    bool IsDestroyed() const { return pendingDestroy; }

  private:
    friend class Scene;
    friend class Component;
    friend class Animator; // sets drawPose while it runs

    Node(Scene& owner, std::string nodeName);
    void AttachComponent(std::unique_ptr<Component> component, std::type_index type, uint8_t steps);
    template <class F> void Walk(F&& f, bool includeInactive);
    template <class I, class F>
    static int DeliverMessage(const std::vector<std::pair<Component*, I*>>& receivers, F& fn);

    Scene* scene;
    std::string name;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::unique_ptr<Component>> components;
    Vector3 localPosition;
    Quaternion localRotation;
    Vector3 localScale = Vector3::One();
    const AnimatorPose* drawPose = nullptr;
    int layer = 0;
    bool activeSelf = true;
    bool activeInHierarchy = true;
    bool pendingDestroy = false;
};

template <class T, class... Args> T& Node::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    AttachComponent(std::move(owned), typeid(T), detail::StepsOf<T>());
    return ref;
}

template <class T> T* Node::GetComponent() const {
    for (const auto& c : components)
        if (!c->destroying)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T> std::vector<T*> Node::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components)
        if (!c->destroying)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}

template <class F> void Node::Walk(F&& f, bool includeInactive) {
    if (!includeInactive && !activeInHierarchy) return;
    f(*this);
    for (const auto& child : children)
        child->Walk(f, includeInactive);
}

template <class T> T* Node::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T> std::vector<T*> Node::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    const_cast<Node*>(this)->Walk(
        [&](Node& n) {
            for (const auto& c : n.components)
                if (!c->destroying)
                    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        },
        includeInactive);
    return out;
}

template <class T> T* Node::GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent)
        if (T* t = n->GetComponent<T>()) return t;
    return nullptr;
}

template <class I, class F> int Node::SendMessage(F&& fn) {
    if (!activeInHierarchy) return 0;
    std::vector<std::pair<Component*, I*>> receivers;
    for (const auto& c : components)
        if (!c->destroying)
            if (auto* i = dynamic_cast<I*>(c.get())) receivers.emplace_back(c.get(), i);
    return DeliverMessage(receivers, fn);
}

template <class I, class F> int Node::BroadcastMessage(F&& fn) {
    std::vector<std::pair<Component*, I*>> receivers;
    Walk(
        [&](Node& n) {
            for (const auto& c : n.components)
                if (!c->destroying)
                    if (auto* i = dynamic_cast<I*>(c.get())) receivers.emplace_back(c.get(), i);
        },
        false);
    return DeliverMessage(receivers, fn);
}

template <class I, class F>
int Node::DeliverMessage(const std::vector<std::pair<Component*, I*>>& receivers, F& fn) {
    // A receiver destroyed by an earlier one still exists until the safe point but is
    // skipped, so a message never reaches a dying component.
    int delivered = 0;
    for (auto [c, i] : receivers) {
        if (c->destroying) continue;
        fn(*i);
        ++delivered;
    }
    return delivered;
}

template <class T> T* Component::GetComponent() const {
    return node->GetComponent<T>();
}
template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return node->GetComponentInChildren<T>(includeInactive);
}
template <class T> T* Component::GetComponentInParent() const {
    return node->GetComponentInParent<T>();
}

} // namespace engine
