/*
 * Each frame this casts a ray from the camera through every touch, real ones first and the desktop
 * rows' after them, and sends the key it hits a down, inside or outside message according to the
 * touch's phase. A key that a finger slides off is told nothing; it notices the silence in its own
 * Update.
 */
#include "instrument/KeyboardTouchManager.h"

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Physics.h"
#include "engine/RaycastHit.h"
#include "engine/Scene.h"
#include "instrument/KeyTouchReceiver.h"
#include "instrument/OrgManager.h"

namespace navaz {

void KeyboardTouchManager::OnCreate() {
    SetEnabled(false);
}

void KeyboardTouchManager::Update() {
    if (!_camera) return;
    const engine::Input& input = GetInput();
    const std::vector<engine::Touch>& real = input.Touches();
    std::vector<engine::Touch> synthetic;
    if (desktopKeys && OrgManager::instance)
        synthetic = rows.Touches(input, *OrgManager::instance, *_camera,
                                 !desktopKeysListening || desktopKeysListening());
    const int count = static_cast<int>(real.size() + synthetic.size());

    for (int i = 0; i < count; ++i) {
        const bool isReal = i < static_cast<int>(real.size());
        // With 2 real touches, i = 3 is synthetic[1]; the message carries the joint index i.
        const engine::Touch& t = isReal ? real[i] : synthetic[i - real.size()];
        const engine::Ray ray = _camera->ScreenPointToRay(engine::Vector3(t.position.x, t.position.y, 0));
        // Computer keys skip the UI test, so a panel drawn over a key does not mute them.
        const bool overUi = isReal && input.IsPointerOverUi(t.fingerId);
        const KeyTouch touch{i, t.fingerId};
        auto cast = [&](auto send) {
            engine::RaycastHit hit;
            if (engine::Physics::Raycast(GetScene(), ray, hit, MaxDistance, _layers) && hit.node)
                hit.node->SendMessage<KeyTouchReceiver>(send);
        };
        switch (t.phase) {
        case engine::TouchPhase::Began:
            if (!overUi) cast([touch](KeyTouchReceiver& k) { k.C_TouchDown(touch); });
            break;
        case engine::TouchPhase::Ended:
            // Sent over the UI too, so a finger lifting there still releases the key beneath it.
            cast([touch](KeyTouchReceiver& k) { k.C_TouchOutSide(touch); });
            break;
        case engine::TouchPhase::Moved:
        case engine::TouchPhase::Stationary:
            if (!overUi) cast([touch](KeyTouchReceiver& k) { k.C_TouchInSide(touch); });
            break;
        case engine::TouchPhase::Canceled:
            break;
        }
    }
}

} // namespace navaz
