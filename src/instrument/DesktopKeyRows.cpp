/*
 * Lets two rows of a computer keyboard play the on-screen keys by producing touches at the keys'
 * screen positions. Touches is meant to be called repeatedly: it compares the input with the keys
 * it remembers in held and reports each as begun, stationary or ended. The lower row starts at the
 * first key found in the camera's view, moved by octaveShift, and the upper row one octave above
 * it.
 */
#include "instrument/DesktopKeyRows.h"

#include "engine/BoxCollider.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgTuning.h"

#include <algorithm>

namespace navaz {

namespace {
engine::KeyCode K(char c) {
    return static_cast<engine::KeyCode>(static_cast<unsigned char>(c));
}

// Where a ray must go to hit this key: the front of a white key (black keys cover its back),
// the middle of a black key, on the top face.
engine::Vector3 AimPoint(const OrgKey& key) {
    const engine::Node& n = key.GetNode();
    engine::Vector3 local = key.colliderCenter;
    local.y += key.colliderSize.y / 2;
    // The collider's middle is half its size from either end, so 0.35 of the size leaves the point
    // 0.15 inside the edge.
    if (key.type == OrgKey::Type::White) local.x -= key.colliderSize.x * 0.35f;
    return n.TransformPoint(local);
}
} // namespace

const std::vector<DesktopKeyRows::Binding>& DesktopKeyRows::Bindings() {
    static const std::vector<Binding> bindings = [] {
        std::vector<Binding> b;
        // Position in the string is the semitone: z is 0, s is 1, x is 2. The rows overlap, so the
        // comma (12) and q (0 plus an octave) play the same key.
        const char* lower = "zsxdcvgbhnjm,l.;/";
        const char* upper = "q2w3er5t6y7ui9o0p[=]";
        for (int i = 0; lower[i]; ++i)
            b.push_back({K(lower[i]), i, false});
        for (int i = 0; upper[i]; ++i)
            b.push_back({K(upper[i]), i, true});
        return b;
    }();
    return bindings;
}

int DesktopKeyRows::BaseKeyId(const OrgManager& manager, const engine::Camera& camera) {
    const float width = camera.PixelRect().width;
    // Steps through every twelfth id and takes the first whose aim point lies in front of the
    // camera and within the view's width. Height is not checked; with no match the answer is 1.
    for (int id = 1; id <= KeyboardRange::KeyCount; id += 12) {
        const OrgKey* key = manager.IdToOrgKey(id);
        if (!key) continue;
        const engine::Vector3 s = camera.WorldToScreenPoint(AimPoint(*key));
        if (s.z > 0 && s.x >= 0 && s.x <= width) return id;
    }
    return 1;
}

int DesktopKeyRows::RowKeyId(const OrgManager& manager, const engine::Camera& camera) const {
    return std::clamp(BaseKeyId(manager, camera) + 12 * octaveShift, LowestRowKeyId, HighestRowKeyId);
}

void DesktopKeyRows::ShiftOctaves(int octaves, const OrgManager& manager, const engine::Camera& camera) {
    const int base = BaseKeyId(manager, camera);
    // A shift that the keyboard's ends cut short is no shift: the next press back must move.
    const int wanted = std::clamp(base + 12 * (octaveShift + octaves), LowestRowKeyId, HighestRowKeyId);
    // Stores the shift actually reached after clamping, in octaves from the current base.
    octaveShift = (wanted - base) / 12;
}

int DesktopKeyRows::KeyIdOf(const Binding& b, const OrgManager& manager, const engine::Camera& camera) const {
    const int id = RowKeyId(manager, camera) + b.semitone + (b.upperRow ? 12 : 0);
    // The upper row can reach past the last key, and 0 then stands for no key.
    return id <= KeyboardRange::KeyCount ? id : 0;
}

std::vector<engine::Touch> DesktopKeyRows::Touches(const engine::Input& input, const OrgManager& manager,
                                                   const engine::Camera& camera, bool listening) {
    std::vector<engine::Touch> out;
    // Korons of keys that ended in the previous call are released only now, so the pitch does not
    // change before that Ended touch has been handled.
    for (int pc : releaseNext)
        if (OrgTuning::instance) OrgTuning::instance->ReleaseKoron(pc);
    releaseNext.clear();
    const int base = RowKeyId(manager, camera);
    int finger = FirstFingerId;
    for (const Binding& b : Bindings()) {
        // Counted before any skip, so a binding has the same finger id in each call whatever else
        // is held.
        ++finger;
        auto it = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.key == b.key; });
        engine::TouchPhase phase;
        int keyId;
        if (it == held.end()) {
            if (!listening || !input.GetKeyDown(b.key)) continue;
            keyId = base + b.semitone + (b.upperRow ? 12 : 0);
            // Before the touch: the key's note starts in koron, it does not bend into it.
            const bool koron =
                OrgTuning::instance && manager.IdToOrgKey(keyId) &&
                (input.GetKey(engine::KeyCode::LeftAlt) || input.GetKey(engine::KeyCode::RightAlt));
            if (koron) OrgTuning::instance->HoldKoron(KeyboardRange::PitchClassOfKeyId(keyId));
            // The key id is kept from the press, so a camera move or octave shift while the key is
            // down still ends the note that was started.
            held.push_back({b.key, keyId, koron});
            phase = engine::TouchPhase::Began;
        } else {
            keyId = it->keyId;
            // Losing listening ends held keys too. Testing GetKey as well catches a release whose
            // key-up came in a frame when this was not called.
            if (!listening || input.GetKeyUp(b.key) || !input.GetKey(b.key)) {
                phase = engine::TouchPhase::Ended;
                if (it->koron) releaseNext.push_back(KeyboardRange::PitchClassOfKeyId(keyId));
                // Invalidates it, so keyId was copied and koron read beforehand.
                held.erase(it);
            } else {
                phase = engine::TouchPhase::Stationary;
            }
        }
        const OrgKey* key = manager.IdToOrgKey(keyId);
        if (!key) continue;
        engine::Touch t;
        t.fingerId = finger;
        // Worked out anew in each call, so the touch stays on its key when the camera moves.
        const engine::Vector3 s = camera.WorldToScreenPoint(AimPoint(*key));
        t.position = {s.x, s.y};
        t.phase = phase;
        out.push_back(t);
    }
    return out;
}

} // namespace navaz
