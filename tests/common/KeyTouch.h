#pragma once
// Where a finger plays a key of the on-screen keyboard, in screen points.
#include "engine/Camera.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"

// The front of a white key (a little off its middle, clear of the black keys), the middle of a
// black one, as `keyboard`'s camera shows it.
inline engine::Vector2 KeyTouchPoint(const navaz::OrgManager& keyboard, const navaz::OrgKey& key) {
    engine::Vector3 local = key.colliderCenter;
    local.y += key.colliderSize.y / 2;
    if (key.type == navaz::OrgKey::Type::White) local.x -= key.colliderSize.x * 0.35f;
    const engine::Vector3 s =
        keyboard.cameraKeyboard->WorldToScreenPoint(key.GetNode().TransformPoint(local));
    return {s.x, s.y};
}
