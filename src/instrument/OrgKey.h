#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "instrument/KeyTouchReceiver.h"

#include <vector>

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
//
// Holders: every finger (a touch, the mouse, a computer key) touching the key and a MIDI
// keyboard's note each hold it. The first holder presses it, the others join without a
// second strike, and it lets go when the last one leaves, whichever came first. A finger
// leaves when it lifts on the key or sends nothing for a step (it slid off, lifted
// elsewhere, was cancelled). The song player is no holder: its release lets go of the key
// whoever holds it, and the fingers still on it press it again in their next frame.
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
    void C_TouchDown(KeyTouch touch) override;
    void C_TouchInSide(KeyTouch touch) override;
    void C_TouchOutSide(KeyTouch touch) override;

    // A MIDI keyboard's note on this key: `volume` is the press volume its velocity gives.
    // Pressing again a key that only MIDI holds (a note the sustain pedal keeps) strikes it
    // anew; with other holders on it the note goes on as it is.
    void MidiDown(float volume);
    void MidiUp();
    bool HeldByMidi() const { return midiHolds; }
    // Fingers holding the key now.
    int TouchHolders() const { return static_cast<int>(holders.size()); }

    // lastIdTouch of a press by a MIDI keyboard (it has no touch index).
    static constexpr int MidiTouchId = -1;

  private:
    struct Holder {
        int fingerId;
        int counter; // as the key's counter: 1 at every message, a step's grace
    };
    void Hold(int fingerId);
    void Press(int touchId, float volume);
    void ApplyTilt();
    void ShowMaterial(bool down);

    std::vector<Holder> holders;
    bool midiHolds = false;
    float pressVolume = 1.f;
};

} // namespace navaz
