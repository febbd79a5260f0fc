#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "instrument/KeyTouchReceiver.h"

namespace engine {
class Animator;
class BoxCollider;
class MeshRenderer;
class Node;
} // namespace engine

namespace navaz {

class OrgKeyAudio;

// One key: its pressed state with the tilt spring and press highlight, its touch handlers
// and its self-release when no touch reaches it any more. The component runs steps only
// while the key is down or its tilt has not settled. Main thread only.
class OrgKey : public engine::Component, public KeyTouchReceiver {
  public:
    enum class Type { White = 0, Black = 1 };

    Type type = Type::White;
    // Scene data gives the position in the octave; registration makes it keyboard-wide.
    int keyId = 1;
    int midiNumber = 0;
    OrgKeyAudio* keyAudio = nullptr;
    engine::BoxCollider* boxCollider = nullptr;
    engine::Node* spin = nullptr;
    engine::MeshRenderer* _renderer = nullptr;
    float buffer = 0.f, angle = 0.f, target = 0.f;
    engine::Node* scorePoint = nullptr;
    engine::Animator* EffectAnim = nullptr;
    engine::Vector3 Position;
    int lastIdTouch = -100;
    int counter = 0;
    bool isDown = false;
    bool isDownRec = false;
    float keyDownTouchTime = 0.f;
    engine::Vector3 colliderSize, colliderCenter;

    static constexpr float PressedAngle = 6.f;

    void OnCreate() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;

    void C_TouchDown(int touchId, bool fromTouch);
    void C_TouchOutSide(bool fromTouch);
    void RecorderPressStatusEvent(bool status);

    // Touch messages.
    void C_TouchDown(int touchIndex) override;
    void C_TouchInSide(int touchIndex) override;
    void C_TouchOutSide() override;

  private:
    void ApplyTilt();
    void ShowMaterial(bool down);
};

} // namespace navaz
