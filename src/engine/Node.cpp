/*
 * Maintains one node of the scene tree: its place among its siblings, its activation and its
 * transform. Position, rotation and scale are stored relative to the parent; world values are
 * recomputed by walking the parent chain on each call, so moving an ancestor needs no
 * notification. Each parent owns its children, while the parent pointer is a plain back link that
 * SetParent keeps in step. Registration, destruction and activation changes go to the scene, which
 * must therefore outlive its nodes.
 */
#include "engine/Node.h"

#include "engine/Animator.h"

#include <algorithm>

#include "engine/Scene.h"

namespace engine {

Node::Node(Scene& owner, std::string nodeName) : scene(&owner), name(std::move(nodeName)) {}

Node::~Node() {
    // Reached at the safe point (hooks already ran) or when the scene itself goes away.
    for (auto& c : components)
        scene->Unregister(*c);
    components.clear();
    children.clear();
}

void Node::SetActive(bool value) {
    if (activeSelf == value) return;
    activeSelf = value;
    // Turning a node on under an inactive parent records the flag but leaves the hierarchy state
    // as it was, so the scene isn't told.
    bool now = value && (!parent || parent->activeInHierarchy);
    if (now == activeInHierarchy) return;
    scene->OnActivationChanged(*this, now);
}

Node& Node::CreateChild(std::string childName) {
    return scene->CreateNode(std::move(childName), this);
}

Node* Node::GetChild(int i) const {
    if (i < 0 || i >= ChildCount()) return nullptr;
    return children[static_cast<size_t>(i)].get();
}

int Node::SiblingIndex() const {
    if (!parent) return 0;
    auto& list = parent->children;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return static_cast<int>(i);
    return 0;
}

void Node::SetSiblingIndex(int index) {
    if (!parent) return;
    auto& list = parent->children;
    int from = SiblingIndex();
    int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
    if (from == to) return;
    auto first = list.begin();
    // Moving right shifts the nodes in between one step left: A B C D with from 0, to 2 becomes B
    // C A D. Moving left does the opposite: from 3, to 1 gives A D B C.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
}

void Node::SetAsLastSibling() {
    if (parent) SetSiblingIndex(parent->ChildCount() - 1);
}

bool Node::IsChildOf(const Node& ancestor) const {
    for (const Node* n = this; n; n = n->parent)
        if (n == &ancestor) return true;
    return false;
}

bool Node::SetParent(Node* newParent, bool worldPositionStays) {
    if (!newParent) newParent = &scene->Root();
    // IsChildOf counts the node itself, so this also rejects a node as its own parent; a cycle
    // would leave the subtree owning itself.
    if (!parent || pendingDestroy || newParent->scene != scene || newParent->IsChildOf(*this)) return false;
    if (newParent == parent) return true;
    Vector3 worldPos;
    Quaternion worldRot;
    Vector3 worldScale;
    if (worldPositionStays) {
        // World values come from the parent chain, so they are read before the parent changes.
        worldPos = Position();
        worldRot = Rotation();
        worldScale = LossyScale();
    }
    auto& from = parent->children;
    auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == this; });
    // Taking ownership first keeps erase from deleting this node.
    std::unique_ptr<Node> self = std::move(*it);
    from.erase(it);
    parent = newParent;
    newParent->children.push_back(std::move(self));
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = newParent->LossyScale();
        // World scale 6 under a parent scale of 3 gives local 2; a zero parent axis can't be
        // divided out, so the world value is kept as local.
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    bool now = activeSelf && newParent->activeInHierarchy;
    if (now != activeInHierarchy) scene->OnActivationChanged(*this, now);
    return true;
}

Node* Node::Find(std::string_view path) const {
    const Node* at = this;
    while (!path.empty() && at) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const Node* next = nullptr;
        for (const auto& c : at->children)
            if (c->name == part && !c->pendingDestroy) {
                next = c.get();
                break;
            }
        at = next;
    }
    // Empty parts are skipped, so a//b equals a/b, and a path with no names ends where it began
    // and yields null.
    return const_cast<Node*>(at == this ? nullptr : at);
}

std::string Node::Path() const {
    if (!parent) return name;
    std::vector<const Node*> chain;
    // The walk stops short of the root, so b under a under the root gives a/b.
    for (const Node* n = this; n && n->parent; n = n->parent)
        chain.push_back(n);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!out.empty()) out += '/';
        out += (*it)->name;
    }
    return out;
}

Matrix4x4 Node::LocalToWorldMatrix() const {
    Matrix4x4 m = LocalMatrix();
    for (const Node* p = parent; p; p = p->parent)
        m = p->LocalMatrix() * m;
    return m;
}

Matrix4x4 Node::DrawnLocalToWorldMatrix() const {
    Matrix4x4 m = Matrix4x4::Identity();
    for (const Node* n = this; n; n = n->parent) {
        Matrix4x4 local = n->LocalMatrix();
        // The offset is added in the parent's space, unaffected by this node's own rotation or
        // scale; the pose leaves rotation alone.
        if (const AnimatorPose* p = n->drawPose)
            local = Matrix4x4::TRS(n->localPosition + p->offset, n->localRotation,
                                   Vector3::Scale(n->localScale, p->scale));
        m = local * m;
    }
    return m;
}

float Node::DrawnAlpha() const {
    float a = 1;
    for (const Node* n = this; n; n = n->parent)
        if (n->drawPose) a *= Clamp01(n->drawPose->alpha);
    return a;
}

Vector3 Node::Position() const {
    return parent ? parent->TransformPoint(localPosition) : localPosition;
}

void Node::SetPosition(Vector3 world) {
    localPosition = parent ? parent->InverseTransformPoint(world) : world;
}

Quaternion Node::Rotation() const {
    Quaternion q = localRotation;
    for (const Node* p = parent; p; p = p->parent)
        q = p->localRotation * q;
    return q;
}

void Node::SetRotation(Quaternion world) {
    // Solves parent * local = world for local; normalizing limits drift from repeated products.
    localRotation = parent ? (parent->Rotation().Inverse() * world).Normalized() : world.Normalized();
}

Vector3 Node::LossyScale() const {
    Vector3 s = localScale;
    for (const Node* p = parent; p; p = p->parent)
        s = Vector3::Scale(s, p->localScale);
    return s;
}

// In Self space delta follows the node's rotated axes but ignores its scale.
void Node::Translate(Vector3 delta, Space relativeTo) {
    if (relativeTo == Space::World)
        SetPosition(Position() + delta);
    else
        localPosition += localRotation * delta;
}

void Node::Rotate(Vector3 eulerDegrees, Space relativeTo) {
    Quaternion r = Quaternion::Euler(eulerDegrees);
    if (relativeTo == Space::World)
        SetRotation(r * Rotation());
    else
        localRotation = (localRotation * r).Normalized();
}

Component* Node::GetComponentAt(int i) const {
    if (i < 0 || i >= ComponentCount()) return nullptr;
    return components[static_cast<size_t>(i)].get();
}

void Node::AttachComponent(std::unique_ptr<Component> component, std::type_index type, uint8_t steps) {
    Component& c = *component;
    c.node = this;
    c.type = type;
    c.steps = steps;
    components.push_back(std::move(component));
    // Registered last, so the scene receives a component that already has its node, type and
    // steps.
    scene->Register(c);
}

void Node::Destroy() {
    scene->Destroy(*this);
}

} // namespace engine
