/*
 * Answers ray casts and tracks trigger overlaps by walking the box colliders enlisted in the
 * scene. Ray casts filter by trigger flag and layer, then leave the geometry to each collider.
 * StepTriggers builds oriented boxes, tests the pairs that include a trigger and compares the
 * result with the pairs kept from the previous step; the differences become enter and exit
 * callbacks. The kept pairs are raw pointers that the next step may follow, so Forget has to run
 * before a collider is freed.
 */
#include "engine/PhysicsScene.h"

#include <algorithm>
#include <cmath>

#include "engine/BoxCollider.h"
#include "engine/Node.h"
#include "engine/Scene.h"

namespace engine {

namespace {

using Obb = PhysicsScene::Box;

// The axis need not have unit length, because both sides of the comparison scale with it. Touching
// boxes are not separated: with half sizes 1 and 1 and centres 2 apart, 2 > 2 is false.
bool Separated(const Obb& a, const Obb& b, Vector3 axis) {
    if (axis.SqrMagnitude() < 1e-10f) return false; // parallel edges: covered by the face axes
    float ra = 0, rb = 0;
    for (int i = 0; i < 3; ++i) {
        ra += a.e[i] * std::fabs(Vector3::Dot(a.u[i], axis));
        rb += b.e[i] * std::fabs(Vector3::Dot(b.u[i], axis));
    }
    return std::fabs(Vector3::Dot(b.c - a.c, axis)) > ra + rb;
}

// Separating-axis test of two oriented boxes: 3 + 3 face axes, 9 edge crossings.
bool Overlap(const Obb& a, const Obb& b) {
    for (int i = 0; i < 3; ++i)
        if (Separated(a, b, a.u[i]) || Separated(a, b, b.u[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (Separated(a, b, Vector3::Cross(a.u[i], b.u[j]))) return false;
    return true;
}

// On false, out.e keeps its earlier values, so the result must be checked before the box is used.
bool ToObb(const BoxCollider& c, Obb& out) {
    Vector3 half;
    if (!c.WorldBox(out.c, out.u, half)) return false;
    out.e[0] = half.x;
    out.e[1] = half.y;
    out.e[2] = half.z;
    return true;
}

// The layer must be 0 to 31 for the shift to be defined. A mask of 5 accepts layers 0 and 2.
bool InMask(const Node& n, int mask) {
    return (mask & (1 << n.Layer())) != 0;
}

} // namespace

PhysicsScene::PhysicsScene(Scene& s) : scene(s) {}

bool PhysicsScene::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask,
                           bool hitTriggers) const {
    bool any = false;
    // Shrinks with each nearer hit, so later colliders are asked only about the stretch of ray in
    // front of it. If nothing is hit, the caller's hit stays unchanged.
    float best = maxDistance;
    scene.ForEachEnlisted<BoxCollider>([&](BoxCollider& c) {
        if ((!hitTriggers && c.isTrigger) || !InMask(c.GetNode(), layerMask)) return;
        RaycastHit h;
        // The first hit counts even at exactly maxDistance. After that an equal distance loses, so
        // the earlier enlisted collider wins a tie.
        if (c.Raycast(ray, best, h) && (!any || h.distance < best)) {
            hit = h;
            best = h.distance;
            any = true;
        }
    });
    return any;
}

std::vector<RaycastHit> PhysicsScene::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                 bool hitTriggers) const {
    std::vector<RaycastHit> hits;
    scene.ForEachEnlisted<BoxCollider>([&](BoxCollider& c) {
        if ((!hitTriggers && c.isTrigger) || !InMask(c.GetNode(), layerMask)) return;
        RaycastHit h;
        if (c.Raycast(ray, maxDistance, h)) hits.push_back(h);
    });
    // Stable, so hits at the same distance keep the order in which their colliders were enlisted.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

void PhysicsScene::Forget(const BoxCollider& collider) {
    // The scratch lists may still hold the address, but StepTriggers clears them before it reads
    // them.
    std::erase_if(overlaps, [&](const auto& p) { return p.first == &collider || p.second == &collider; });
}

void PhysicsScene::StepTriggers() {
    // Scratch lists are members so that a frame with colliders allocates nothing.
    current.clear();
    all.clear();
    bool anyTrigger = false;
    scene.ForEachEnlisted<BoxCollider>([&](BoxCollider& c) {
        all.push_back(&c);
        anyTrigger |= c.isTrigger;
    });
    // With no trigger left but pairs still kept, go on: current stays empty, so each kept pair
    // counts as exited.
    if (!anyTrigger && overlaps.empty()) return;
    if (anyTrigger) {
        boxes.resize(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            boxes[i].valid = ToObb(*all[i], boxes[i]);
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                if (!boxes[i].valid || !boxes[j].valid || !(all[i]->isTrigger || all[j]->isTrigger)) continue;
                // Two colliders on one node do not trigger each other.
                if (&all[i]->GetNode() == &all[j]->GetNode()) continue;
                if (Overlap(boxes[i], boxes[j])) current.emplace_back(all[i], all[j]);
            }
    }
    // Pairs keep the order in which their colliders were enabled, so callbacks come in a
    // stable order; look-ups go through sorted copies.
    using Pair = std::pair<BoxCollider*, BoxCollider*>;
    // Orders a pair by address, so that (a, b) and (b, a) match across steps.
    auto key = [](const Pair& p) { return p.first < p.second ? p : Pair{p.second, p.first}; };
    sortedCurrent.clear();
    for (auto& p : current)
        sortedCurrent.push_back(key(p));
    std::sort(sortedCurrent.begin(), sortedCurrent.end());
    sortedOverlaps.clear();
    for (auto& p : overlaps)
        sortedOverlaps.push_back(key(p));
    std::sort(sortedOverlaps.begin(), sortedOverlaps.end());
    // With AB and AC kept and AC and BC current, BC is entered, AB is exited and AC gets no call.
    std::vector<Pair> entered, exited;
    for (auto& p : current)
        if (!std::binary_search(sortedOverlaps.begin(), sortedOverlaps.end(), key(p))) entered.push_back(p);
    for (auto& p : overlaps)
        if (!std::binary_search(sortedCurrent.begin(), sortedCurrent.end(), key(p))) exited.push_back(p);
    // Swapped before the callbacks, so OverlapCount is up to date in them and a Forget made from
    // one edits the new pairs. The loops below walk the local lists, which Forget does not touch.
    overlaps.swap(current);

    // Tell each side; a callback may disable or destroy a collider, so check before each.
    auto tell = [](BoxCollider* self, BoxCollider* other, bool enter) {
        if (!self->IsActiveAndEnabled() || !other->IsActiveAndEnabled()) return;
        // The count is read again each round, because a callback may add components to the node.
        for (int i = 0; i < self->GetNode().ComponentCount(); ++i) {
            Component* c = self->GetNode().GetComponentAt(i);
            if (!c->IsActiveAndEnabled()) continue;
            if (enter)
                c->OnTriggerEnter(*other);
            else
                c->OnTriggerExit(*other);
        }
    };
    for (auto& [a, b] : exited) {
        tell(a, b, false);
        tell(b, a, false);
    }
    for (auto& [a, b] : entered) {
        tell(a, b, true);
        tell(b, a, true);
    }
}

} // namespace engine
