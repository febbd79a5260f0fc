#pragma once
// Small icons that fly from where a reward was earned to its counter. One per scene, `Instance`;
// the icons are children of its node (a full-screen layer of the interface). Main thread only.
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "persistence/KeyPointCurve.h"

namespace engine {
class Camera;
class Node;
} // namespace engine

namespace navaz {

class UICollectResource : public engine::Component {
  public:
    enum class WorldType { _3D_2D = 0, _2D_2D = 1 };

    static inline UICollectResource* Instance = nullptr;

    KeyPointCurve transition_x, transition_y, angleCurve;
    float emit_delay_min = 0.1f;
    float emit_delay_max = 0.2f;
    engine::Camera* worldCamera = nullptr;
    engine::Camera* _3dCamera = nullptr;
    // The interface is drawn in canvas points, which are its world points: no camera is needed
    // for it, and `_uiCamera` stays null in this app.
    engine::Camera* _uiCamera = nullptr;

    void OnCreate() override;
    void OnDestroy() override;

    static void Emit(const engine::Prefab& source, int count, engine::Node& from, engine::Node& to,
                     std::function<void()> OnHit, float radius, float timeDelay, std::function<void()> OnEnd,
                     WorldType worldType);
    float GetLengthTime() const;

    // The directions of `count` icons, in degrees, before the shuffle.
    std::vector<int> Angles(int count);
    // A point of `node` on the canvas: its rect's centre, or its 3D position through the camera.
    engine::Vector3 CanvasPoint(engine::Node& node, WorldType worldType) const;

  private:
    engine::Routine Emitting(engine::Prefab source, int count, engine::Node* from, engine::Node* to,
                             std::function<void()> onHit, float radius, float timeDelay, WorldType worldType);
};

} // namespace navaz
