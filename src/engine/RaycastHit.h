/*
 * Carries the result of one ray cast; its pointers start null and own nothing.
 */
#pragma once

#include "engine/Math.h"

namespace engine {

class BoxCollider;
class Node;

struct RaycastHit {
    BoxCollider* collider = nullptr;
    Node* node = nullptr;
    Vector3 point;
    Vector3 normal;
    float distance = 0;
};

} // namespace engine
