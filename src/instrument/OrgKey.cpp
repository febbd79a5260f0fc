/*
 * Runs one key from press to rest. Touch, MIDI and song player input all end in the same two
 * methods, C_TouchDown(int, bool) and C_TouchOutSide(bool), which set the tilt, material, effect,
 * voice and recorder together. Touches and MIDI count as holders, and Update releases the key once
 * none is left, unless the song player has it down. FixedUpdate springs the tilt back and switches
 * the component off when it settles, so whatever changes the key must enable it again.
 */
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
    holders.reserve(4);
    keyAudio = &GetNode().AddComponent<OrgKeyAudio>();
    keyAudio->key = this;
    boxCollider = GetNode().GetComponent<engine::BoxCollider>();
    if (boxCollider) {
        colliderSize = boxCollider->size;
        colliderCenter = boxCollider->center;
    }
}

void OrgKey::Start() {
    // Position 5 in octave 3 becomes 5 + 36 - 12 = 29. This comes before registration, so the
    // manager receives the keyboard-wide id.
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
    // A key already down is not struck again; further holders join without sound or recorder
    // event.
    if (isDown) return;
    // Setting both makes the key snap down at once; only the way back up is sprung, since release
    // changes target alone.
    target = angle = PressedAngle;
    SetEnabled(true);
    ApplyTilt();
    ShowMaterial(true);
    if (EffectAnim) EffectAnim->SetBool("Show", true);
    // The keyboard's own presses give 1; a MIDI note its velocity's volume.
    if (keyAudio) keyAudio->OnKeyDown(pressVolume);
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
    // Up, the key has no holders left: a finger still on it presses it again.
    holders.clear();
    midiHolds = false;
}

void OrgKey::RecorderPressStatusEvent(bool status) {
    // The player is no holder, so this flag is what stops Update from releasing the key while a
    // song holds it.
    isDownRec = status;
    if (status)
        C_TouchDown(1, false);
    else
        C_TouchOutSide(false);
}

void OrgKey::Hold(int fingerId) {
    for (Holder& h : holders)
        if (h.fingerId == fingerId) {
            // Refreshes the finger's entry, so one finger never holds the key twice.
            h.counter = 1;
            return;
        }
    holders.push_back({fingerId, 1});
}

void OrgKey::Press(int touchId, float volume) {
    // The shared press method reads the volume from this field; it goes back to 1 afterwards so
    // that the next touch sounds at full volume.
    pressVolume = volume;
    C_TouchDown(touchId, true);
    pressVolume = 1.f;
}

void OrgKey::C_TouchDown(KeyTouch touch) {
    keyDownTouchTime = static_cast<float>(GetTime().time);
    counter = 1;
    Hold(touch.fingerId);
    C_TouchDown(touch.index, true);
}

void OrgKey::C_TouchInSide(KeyTouch touch) {
    keyDownTouchTime = static_cast<float>(GetTime().time);
    counter = 1;
    Hold(touch.fingerId);
    // Presses a key the finger slid onto, and one the song player released under a resting finger.
    if (!isDown) C_TouchDown(touch.index, true);
}

void OrgKey::C_TouchOutSide(KeyTouch touch) {
    std::erase_if(holders, [&](const Holder& h) { return h.fingerId == touch.fingerId; });
    // A lift releases the key, also one already up (the voice and the recorder hear it
    // again), unless another holder keeps it down.
    if (holders.empty() && !midiHolds) C_TouchOutSide(false);
}

void OrgKey::MidiDown(float volume) {
    keyDownTouchTime = static_cast<float>(GetTime().time);
    // Strikes a note kept by the sustain pedal anew: without this release isDown would block the
    // press below.
    if (midiHolds && isDown && holders.empty() && !isDownRec) C_TouchOutSide(false);
    if (!isDown) Press(MidiTouchId, volume);
    // Set last, because the release above clears it.
    midiHolds = true;
}

void OrgKey::MidiUp() {
    if (!midiHolds) return;
    midiHolds = false;
    if (holders.empty()) C_TouchOutSide(false);
}

void OrgKey::Update() {
    // Fingers that sent nothing since the previous step have left the key.
    size_t kept = 0;
    // A message sets the counter to 1. The next Update keeps the finger and leaves 0; if no
    // message comes before the Update after that, the finger is dropped. The spare step means the
    // key and the touch manager may update in either order.
    for (Holder& h : holders)
        if (h.counter-- > 0) holders[kept++] = h;
    holders.resize(kept);
    if (isDown && !isDownRec && holders.empty() && !midiHolds) C_TouchOutSide(false);
    --counter;
}

void OrgKey::FixedUpdate() {
    const float dt = static_cast<float>(GetTime().fixedDeltaTime);
    angle = Util::Spring(angle, target, buffer, 15, 25, dt);
    // A small angle alone could be the spring swinging through its target, so buffer, the state it
    // carries between steps, must be small too. A key that is down stays enabled, as Update has to
    // go on checking its holders.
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
