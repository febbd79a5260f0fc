#pragma once

#include "engine/Component.h"
#include "instrument/DesktopKeyRows.h"

#include <functional>

namespace engine {
class Camera;
}

namespace navaz {

// Turns every frame's touches into messages to the key under each finger. Disabled until
// the first sound set has loaded. Desktop key rows join as touches after the real ones.
class KeyboardTouchManager : public engine::Component {
  public:
    engine::Camera* _camera = nullptr;
    int _layers = -1;
    bool desktopKeys = true;
    // Whether the computer keyboard plays right now; the app says no while a window or
    // another page is in front (a text field must not play notes). Unset: always.
    std::function<bool()> desktopKeysListening;

    static constexpr float MaxDistance = 40.f;

    void OnCreate() override;
    void Update() override;

    DesktopKeyRows& Rows() { return rows; }

  private:
    DesktopKeyRows rows;
};

} // namespace navaz
