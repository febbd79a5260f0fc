#pragma once
// The recorder and the song player in the "App" scene: OrgRecordManager, the note lane (its
// container, marker templates, camera rig and frame), the "GamePlayerPage" page, the seams into
// the screens, and — while no instrument panel hands in its own — the recorder's controls on
// the "Game" page. Main thread only.

#include "app/AppContext.h"
#include "engine/Component.h"
#include "screens/Page.h"

namespace engine {
class Animator;
class Camera;
namespace ui {
class Button;
class Image;
class Scrollbar;
} // namespace ui
} // namespace engine

namespace navaz {

void BuildRecorder(AppContext& context);

// The lane's layer: only the lane camera draws it, and the keyboard camera leaves it out.
inline constexpr int LaneLayer = 9;
// World units a second of the song takes along the lane.
inline constexpr float LaneUnitsPerSecond = 0.5f;
// The player page's header over the top of the lane.
inline constexpr float PlayerHeaderHeight = 72;

// On the lane's frame node: shows the lane (its backdrop and camera) as the frame's "Show" and
// "Hide" states fade, and keeps the lane's columns under the keyboard's as it scrolls.
class LaneFrame : public engine::Component {
  public:
    engine::Animator* animator = nullptr;
    engine::Camera* laneCamera = nullptr;
    engine::Camera* keyboardCamera = nullptr;
    engine::ui::Image* backdrop = nullptr;
    float backdropAlpha = 0.9f;

    void LateUpdate() override;
};

// The keyboard scroll bar glides to a value (a "KEYSCROLL" event of a song).
class KeyboardScrollTween : public engine::Component {
  public:
    engine::ui::Scrollbar* scrollbar = nullptr;
    float seconds = 0.35f;

    void GlideTo(float value);
    void Update() override;

  private:
    float from = 0, to = 0, elapsed = 0;
};

// Behaviour of the "GamePlayerPage" node: the intro music ends, and the keyboard alert shows
// unless the player practises (training mode).
class GamePlayerPage : public engine::Component, public IOnOpendPage {
  public:
    engine::Node* removeButton = nullptr;
    // The header's way back; the back key takes it too while the header shows.
    engine::ui::Button* backButton = nullptr;
    void OnOpendPage() override;
    void Update() override;
};

} // namespace navaz
