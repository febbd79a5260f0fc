#pragma once
// The components of the note lane's markers: a note's bar and an event's tag. Main thread only.
#include "engine/Component.h"
#include "engine/Math.h"
#include "recording/RecordClip.h"

namespace engine {
class Animator;
class SpriteRenderer;
} // namespace engine

namespace navaz {

class RecordNote : public engine::Component {
  public:
    RecordClip::Note _note;
    // Set by the challenge once the note has been scored.
    bool externalFlag1 = false;
    engine::SpriteRenderer* sprite = nullptr;
    // Bool "show": the note waits for its key (training). Disabled until first shown, so a
    // long song's markers cost nothing per frame.
    engine::Animator* animator = nullptr;
    // Colour of the bar while its "show" effect runs.
    engine::Color effectColor = engine::Color::White();

    void OnCreate() override;
    void Update() override;
    void ShowEffect();

  private:
    engine::Color baseColor;
    bool effect = false;
};

class RecordEvent : public engine::Component {
  public:
    RecordClip::Event _event;
    engine::SpriteRenderer* sprite = nullptr;

    void Set(const RecordClip::Event& event) { _event = event; }
};

} // namespace navaz
