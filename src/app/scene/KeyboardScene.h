#pragma once

#include "engine/Math.h"

#include <filesystem>

namespace engine {
class Camera;
class Node;
class Scene;
} // namespace engine

namespace platform {
class AudioEngine;
class Log;
} // namespace platform

namespace navaz {

class OrgManager;
class ValueResources;

// Builds the instrument as scene data: the keyboard camera over the bottom of the screen,
// six octave nodes holding the 61 keys (box meshes, colliders on the key layer, "spin" and
// "spin/mesh", the key and highlight animators), the two end markers, OrgManager with the
// touch dispatch, the accompaniment players and the interface sound voice.
//
// Geometry: keys lie along world -z from the start marker (key id 1, lowest C) to the end
// marker; a key's length runs along x with its front (where it is pressed) towards -x and
// its hinge at x = 0, so the tilt of "spin" about z lowers the front. The camera looks
// along +x from the player's side and above, so screen right is -z and higher notes are
// to the right.
class KeyboardScene {
  public:
    struct Services {
        platform::AudioEngine* audio = nullptr;
        platform::Log* log = nullptr;
        std::filesystem::path assetsRoot;
        bool devMode = false;
    };

    static constexpr int KeyLayer = 8;
    static constexpr float WhiteWidth = 0.23f, WhiteGap = 0.012f, WhiteLength = 1.5f, WhiteHeight = 0.2f;
    // Black keys rest on a dark plinth as tall as a pressed black key's front drops (its
    // length × sin 6°), so even pressed they never cut into the white keys: the renderer
    // orders boxes by a plane between them, which touching boxes have and crossing ones lack.
    static constexpr float BlackWidth = 0.13f, BlackLength = 0.9f, BlackHeight = 0.09f;
    static constexpr float PlinthHeight = 0.096f;
    static constexpr float BlackRaise = WhiteHeight / 2 + PlinthHeight + BlackHeight / 2;
    // Share of the screen height the keyboard takes, at the bottom.
    static constexpr float ScreenShare = 0.45f;
    // The keyboard scroll the Game page opens with: the lower desktop row on C3.
    static constexpr int StartViewKeyId = 13;

    // Builds under `parent` (the scene root when null) and returns the keyboard's controller.
    // `catalogue` gives the default instrument; it must outlive the scene. `camera`, when
    // given, is set up as the keyboard camera (the app's layers make one); otherwise one is made.
    static OrgManager& Build(engine::Scene& scene, const Services& services, const ValueResources& catalogue,
                             engine::Node* parent = nullptr, engine::Camera* camera = nullptr);

    // World z of the left edge of a key id's white key (or of the white key below a black one).
    static float KeyZ(int keyId);
    // The keyboard scroll value that puts the left edge of `keyId` at the left of the view.
    static float ScrollFor(OrgManager& manager, int keyId);
    // Share of the keyboard's length in view at the keys' front, for the scroll bar's handle.
    static float VisibleShare(const OrgManager& manager);
};

} // namespace navaz
