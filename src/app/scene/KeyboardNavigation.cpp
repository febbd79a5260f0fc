/*
 * Turns arrow presses and wheel travel into one count of octaves per frame, then scrolls once by
 * the total. The wheel's remainder is carried between frames, so small touchpad steps add up.
 */
#include "app/scene/KeyboardNavigation.h"

#include "app/scene/KeyboardScene.h"
#include "engine/Input.h"
#include "engine/ui/Scrollbar.h"
#include "instrument/DesktopKeyRows.h"
#include "instrument/KeyboardRange.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/OrgManager.h"

#include <algorithm>
#include <cmath>

namespace navaz {

void KeyboardNavigation::Update() {
    const engine::Input& input = GetInput();
    if (!manager || !manager->cameraKeyboard || (listening && !listening())) {
        // Dropping the remainder keeps travel from before a pause from counting afterwards.
        wheel = 0;
        return;
    }
    int octaves = 0;
    if (input.GetKeyDown(engine::KeyCode::RightArrow)) ++octaves;
    if (input.GetKeyDown(engine::KeyCode::LeftArrow)) --octaves;
    // Wheel down (towards the player) or right goes up the keyboard, as a page scrolls on.
    const engine::Vector2 d = input.ScrollDelta();
    const float step = d.x - d.y;
    if (step != 0) {
        if ((step > 0) != (wheel > 0)) wheel = 0; // a turn the other way starts afresh
        wheel += step;
        // A large step can cross several notches: 50 carried plus 80 makes 130, which is two
        // octaves with 10 left over.
        while (std::fabs(wheel) >= NotchPixels) {
            octaves += wheel > 0 ? 1 : -1;
            wheel -= wheel > 0 ? NotchPixels : -NotchPixels;
        }
    }
    if (octaves != 0) ScrollOctaves(octaves);
    if (touch) {
        const int rows = (input.GetKeyDown(engine::KeyCode::PageUp) ? 1 : 0) -
                         (input.GetKeyDown(engine::KeyCode::PageDown) ? 1 : 0);
        if (rows != 0) touch->Rows().ShiftOctaves(rows, *manager, *manager->cameraKeyboard);
    }
}

void KeyboardNavigation::ScrollOctaves(int octaves) {
    const int base = DesktopKeyRows::BaseKeyId(*manager, *manager->cameraKeyboard);
    // Past either end the target stops at the first or last key: from key 13, two octaves down
    // gives -11, clamped to 1.
    const int target = std::clamp(base + 12 * octaves, 1, KeyboardRange::KeyCount);
    const float value = KeyboardScene::ScrollFor(*manager, target);
    if (scrollbar)
        scrollbar->SetValue(value); // its listener moves the keyboard
    else
        manager->SetKeyboardPos(value);
}

} // namespace navaz
