/*
 * Collects raw pointer, key, text and wheel events between frames and turns them into one steady
 * snapshot per frame. The event methods write only to `fingers` and the pending fields; BeginFrame
 * moves these into the touches and key sets that the getters read. An event therefore becomes
 * visible at the next BeginFrame, not when it arrives.
 */
#include "engine/Input.h"

#include <algorithm>

namespace engine {

Input::Finger* Input::FindFinger(int id) {
    for (auto& f : fingers)
        if (f.id == id && !f.reportedEnd) return &f;
    return nullptr;
}

void Input::PointerDown(int fingerId, Vector2 position) {
    if (Finger* f = FindFinger(fingerId)) {
        if (!f->lifted && !f->canceled) {
            f->position = position; // a repeated down is a move
            return;
        }
        // Lifted and pressed again before a frame: the old contact ends first.
    }
    fingers.push_back({fingerId, position, position, true, false, false, false});
}

void Input::PointerMove(int fingerId, Vector2 position) {
    // Newest contact of this id: a re-pressed finger has two entries until the frame.
    for (auto it = fingers.rbegin(); it != fingers.rend(); ++it)
        if (it->id == fingerId && !it->reportedEnd) {
            // A lifted or canceled contact keeps its last position, so a late move can't shift
            // where it ended.
            if (!it->lifted && !it->canceled) it->position = position;
            return;
        }
}

void Input::PointerUp(int fingerId, Vector2 position) {
    for (auto it = fingers.rbegin(); it != fingers.rend(); ++it)
        if (it->id == fingerId && !it->reportedEnd && !it->lifted && !it->canceled) {
            it->position = position;
            // Only marks the contact; BeginFrame reports the end and drops the entry one frame
            // later.
            it->lifted = true;
            return;
        }
}

void Input::PointerCancel(int fingerId) {
    for (auto& f : fingers)
        if (f.id == fingerId && !f.reportedEnd && !f.lifted) f.canceled = true;
}

void Input::KeyDown(KeyCode key) {
    // Repeats of a key already held are ignored, so holding it gives a single GetKeyDown.
    if (!held.contains(key)) pendingDown.insert(key);
}

void Input::KeyUp(KeyCode key) {
    pendingUp.insert(key);
}

void Input::AddText(std::string_view utf8) {
    pendingText.append(utf8);
}

void Input::AddScroll(Vector2 delta) {
    pendingScroll = pendingScroll + delta;
}

void Input::ReleaseAll() {
    for (auto& f : fingers)
        if (!f.reportedEnd && !f.lifted) f.canceled = true;
    for (KeyCode k : held)
        pendingUp.insert(k);
}

void Input::BeginFrame() {
    touches.clear();
    // Contacts reported as ended last frame are gone now.
    std::erase_if(fingers, [](const Finger& f) { return f.reportedEnd; });
    for (auto& f : fingers) {
        Touch t;
        t.index = static_cast<int>(touches.size());
        t.fingerId = f.id;
        t.position = f.position;
        // Tested first, so a contact that is already lifted or canceled still gets its Began. Down
        // at x 10 and moved to 12 before the frame gives position 12 with zero delta.
        if (f.began) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = {};
            f.began = false; // a lift in the same frame shows in the next one
        } else if (f.canceled) {
            t.phase = TouchPhase::Canceled;
            t.deltaPosition = f.position - f.lastReported;
            f.reportedEnd = true;
        } else if (f.lifted) {
            t.phase = TouchPhase::Ended;
            t.deltaPosition = f.position - f.lastReported;
            f.reportedEnd = true;
        } else {
            t.deltaPosition = f.position - f.lastReported;
            t.phase = t.deltaPosition == Vector2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        // The next delta is measured from here, so each frame reports only its own movement.
        f.lastReported = f.position;
        touches.push_back(t);
    }

    downThisFrame.clear();
    upThisFrame.clear();
    for (KeyCode k : pendingDown) {
        downThisFrame.insert(k);
        held.insert(k);
    }
    for (KeyCode k : pendingUp) {
        // Pressed and released between two frames: down now, up in the next frame.
        if (pendingDown.contains(k)) continue;
        // erase returns 0 for a key that was not held, so a stray release reports nothing.
        if (held.erase(k)) upThisFrame.insert(k);
    }
    // Releases held back above wait here for the next frame, when the key is in `held` and can be
    // let go.
    std::unordered_set<KeyCode, KeyHash> carry;
    for (KeyCode k : pendingUp)
        if (pendingDown.contains(k)) carry.insert(k);
    pendingDown.clear();
    pendingUp.swap(carry);
    inputString.swap(pendingText);
    // After the swap this holds last frame's text, which must not be reported again.
    pendingText.clear();
    scrollDelta = pendingScroll;
    pendingScroll = {};
}

Touch Input::GetTouch(int i) const {
    if (i < 0 || i >= TouchCount()) return Touch{i, -1, {}, {}, TouchPhase::Canceled};
    return touches[static_cast<size_t>(i)];
}

} // namespace engine
