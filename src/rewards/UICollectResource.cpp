/*
 * Sends a burst of icons from one node to another. Emit starts a routine on the live instance; the
 * routine draws spread-out directions, shuffles them, and creates the icons one by one with pauses
 * between. Each icon gets its start, target, direction and callback here, then moves itself as a
 * UICollectResourceItem using this component's curves.
 */
#include "rewards/UICollectResource.h"

#include <algorithm>

#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/Random.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "rewards/UICollectResourceItem.h"

namespace navaz {

void UICollectResource::OnCreate() {
    Instance = this;
}

void UICollectResource::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

float UICollectResource::GetLengthTime() const {
    // Reads the last key as the latest, so the keys must be in time order; a curve without keys
    // counts as 0.
    auto last = [](const KeyPointCurve& c) { return c.keys.empty() ? 0.f : c.keys.back().time; };
    return std::max(last(transition_x), last(transition_y));
}

std::vector<int> UICollectResource::Angles(int count) {
    std::vector<int> angles;
    if (count <= 0) return angles;
    engine::Random& random = GetWorld().GetRandom();
    int angle = random.Range(0, 360);
    for (int i = 0; i < count; ++i) {
        angles.push_back(angle);
        // An even share of the circle plus a few degrees of jitter: 8 icons are about 45 apart.
        // Values may pass 360, which is harmless because they only go into sine and cosine.
        angle += 360 / count + random.Range(-5, 6);
    }
    return angles;
}

engine::Vector3 UICollectResource::CanvasPoint(engine::Node& node, WorldType worldType) const {
    // Without a 3D camera this falls through to the rect, and a node without a rect gives its
    // plain position.
    if (worldType == WorldType::_3D_2D && _3dCamera) {
        const engine::Vector3 s = _3dCamera->WorldToScreenPoint(node.Position());
        return {s.x, s.y, 0};
    }
    if (auto* r = engine::ui::RectTransform::Of(node)) {
        const engine::Vector2 c = r->CanvasRect().Center();
        return {c.x, c.y, 0};
    }
    return node.Position();
}

void UICollectResource::Emit(const engine::Prefab& source, int count, engine::Node& from, engine::Node& to,
                             std::function<void()> OnHit, float radius, float timeDelay,
                             std::function<void()>, WorldType worldType) {
    if (!Instance || count <= 0) return;
    // The routine outlives this call: it takes its own copy of the prefab, but only pointers to
    // the two nodes, which must exist until the last icon has started.
    Instance->StartRoutine(
        Instance->Emitting(source, count, &from, &to, std::move(OnHit), radius, timeDelay, worldType));
}

engine::Routine UICollectResource::Emitting(engine::Prefab source, int count, engine::Node* from,
                                            engine::Node* to, std::function<void()> onHit, float radius,
                                            float timeDelay, WorldType worldType) {
    engine::Random& random = GetWorld().GetRandom();
    std::vector<int> angles = Angles(count);
    std::vector<std::pair<float, int>> keyed;
    for (int a : angles)
        keyed.emplace_back(random.Value(), a);
    // Sorting by a random key shuffles the directions, so neighbouring icons do not leave in
    // circular order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (int i = 0; i < count; ++i) {
        engine::Node& icon = GetScene().Instantiate(source, &GetNode());
        icon.SetActive(true);
        auto& item = icon.AddComponent<UICollectResourceItem>();
        item.owner = this;
        item.fromTrans = from;
        item.toTrans = to;
        item.rectTrans = &icon;
        // Worked out anew for each icon, so later icons start from where the nodes are by then.
        // The target is always taken as an interface node.
        item.fromPos = CanvasPoint(*from, worldType);
        item.toPos = CanvasPoint(*to, WorldType::_2D_2D);
        item.getMaxTime = GetLengthTime();
        // Degrees to radians: 90 becomes about 1.571.
        item.angle = float(keyed[size_t(i)].second) * 0.017453292f;
        item.Speed = 1;
        item.radius = radius * random.Range(0.8f, 1.0f);
        // Copied to each icon, so the callback runs once per icon that arrives, not once per
        // burst.
        item.OnHit = onHit;
        // Puts the icon at its start at once, without waiting for its first Update.
        item.Place();
        // With no fixed delay the pause follows every second icon: of five, the first leaves
        // alone, then 1 and 2 together, then 3 and 4.
        if (timeDelay != 0) {
            co_await engine::WaitForSeconds(timeDelay);
        } else if (i % 2 == 0) {
            co_await engine::WaitForSeconds(2 * random.Range(emit_delay_min, emit_delay_max));
        }
    }
}

} // namespace navaz
