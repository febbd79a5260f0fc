#include "instrument/OrgKey.h"

#include "base/ServiceRegistry.h"
#include "engine/Animator.h"
#include "engine/BoxCollider.h"
#include "engine/MeshRenderer.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "instrument/OrgKeyAudio.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgOctav.h"
#include "instrument/OrgRecorderLink.h"
#include "persistence/Util.h"

#include <cmath>

namespace navaz {

void OrgKey::OnCreate() {
    keyAudio = &GetNode().AddComponent<OrgKeyAudio>();
    keyAudio->key = this;
    boxCollider = GetNode().GetComponent<engine::BoxCollider>();
    if (boxCollider) {
        colliderSize = boxCollider->size;
        colliderCenter = boxCollider->center;
    }
}

void OrgKey::Start() {
    if (engine::Node* parent = GetNode().Parent())
        if (auto* octave = parent->GetComponent<OrgOctav>()) keyId = keyId + octave->id * 12 - 12;
    spin = GetNode().Find("spin");
    if (engine::Node* mesh = GetNode().Find("spin/mesh"))
        _renderer = mesh->GetComponent<engine::MeshRenderer>();
    if (OrgManager::instance) OrgManager::instance->RegisterOrgKey(*this);
    Position = GetNode().Position();
    // An idle key runs no steps until a press or release wakes it.
    SetEnabled(false);
}

void OrgKey::ShowMaterial(bool down) {
    const OrgManager* m = OrgManager::instance;
    if (!_renderer || !m) return;
    if (type == Type::Black)
        _renderer->material = down ? m->blackKeyDownMaterial : m->blackKeyUpMaterial;
    else
        _renderer->material = down ? m->whiteKeyDownMaterial : m->whiteKeyUpMaterial;
}

void OrgKey::ApplyTilt() {
    if (spin) spin->SetEulerAngles({0, 0, angle});
}

void OrgKey::C_TouchDown(int touchId, bool fromTouch) {
    if (isDown) return;
    target = angle = PressedAngle;
    SetEnabled(true);
    ApplyTilt();
    ShowMaterial(true);
    if (EffectAnim) EffectAnim->SetBool("Show", true);
    if (keyAudio) keyAudio->OnKeyDown(1);
    if (auto* recorder = Services().Find<OrgRecorderLink>()) recorder->OnKeyDown(midiNumber, fromTouch);
    isDown = true;
    lastIdTouch = touchId;
}

void OrgKey::C_TouchOutSide(bool fromTouch) {
    (void)fromTouch; // the recorder is told the same either way
    target = 0;
    SetEnabled(true);
    ApplyTilt();
    ShowMaterial(false);
    if (EffectAnim) EffectAnim->SetBool("Show", false);
    if (keyAudio) keyAudio->OnKeyUp();
    if (auto* recorder = Services().Find<OrgRecorderLink>()) recorder->OnUpKey(midiNumber);
    lastIdTouch = -100;
    isDown = false;
}

void OrgKey::RecorderPressStatusEvent(bool status) {
    isDownRec = status;
    if (status)
        C_TouchDown(1, false);
    else
        C_TouchOutSide(false);
}

void OrgKey::C_TouchDown(int touchIndex) {
    keyDownTouchTime = static_cast<float>(GetTime().time);
    counter = 1;
    C_TouchDown(touchIndex, true);
}

void OrgKey::C_TouchInSide(int touchIndex) {
    keyDownTouchTime = static_cast<float>(GetTime().time);
    counter = 1;
    if (!isDown) C_TouchDown(touchIndex, true);
}

void OrgKey::C_TouchOutSide() {
    C_TouchOutSide(false);
}

void OrgKey::Update() {
    if (isDown && !isDownRec && counter <= 0) C_TouchOutSide(false);
    --counter;
}

void OrgKey::FixedUpdate() {
    const float dt = static_cast<float>(GetTime().fixedDeltaTime);
    angle = Util::Spring(angle, target, buffer, 15, 25, dt);
    if (!isDown && std::fabs(target - angle) < 0.05f && std::fabs(buffer) < 0.05f) {
        angle = target;
        buffer = 0;
        ApplyTilt(); // no LateUpdate follows once disabled
        SetEnabled(false);
    }
}

void OrgKey::LateUpdate() {
    ApplyTilt();
}

} // namespace navaz
