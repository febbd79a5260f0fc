/*
 * Creates two texts for each key once, then moves, shows or hides them every frame. Start fixes
 * the note names, which do not change; LateUpdate first collects which letter each key answers to,
 * then projects points on the key's top through the keyboard camera into the layer. The texts hold
 * no position of their own between frames, so scrolling needs no notification. The manager and
 * layer must be set before Start, or no labels are made.
 */
#include "app/scene/KeyLabels.h"

#include "app/scene/KeyboardScene.h"
#include "engine/Camera.h"
#include "engine/Node.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/DesktopKeyRows.h"
#include "instrument/KeyboardRange.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "screens/Palette.h"
#include "screens/SettingWindow.h"

#include <cctype>

namespace navaz {

namespace {
// Where on the key's top the labels sit: fractions of its length from the hinge, towards the
// front the player presses. On a white key both lie in front of the black keys.
constexpr float WhiteNameAt = 0.77f, WhiteLetterAt = 0.93f;
constexpr float BlackNameAt = 0.62f, BlackLetterAt = 0.86f;

// Takes a single digit, 0 to 9, as only the last byte varies: 4 gives DB B4, which is U+06F4.
std::string PersianDigit(int d) {
    // U+06F0 … U+06F9, two bytes in UTF-8.
    return std::string{static_cast<char>(0xDB), static_cast<char>(0xB0 + d)};
}
} // namespace

// The octave is the MIDI pitch divided by 12, less one: pitch 60 gives 60 / 12 - 1 = 4. Positions
// in the octave count from 1, hence the - 1 on the table index.
std::string KeyLabels::NoteName(int keyId) {
    static const char* const names[12] = {"دو",  "دو♯", "ر",   "ر♯", "می",  "فا",
                                          "فا♯", "سل",  "سل♯", "لا", "لا♯", "سی"};
    const int octave = KeyboardRange::MidiPitch(keyId) / 12 - 1;
    return names[KeyboardRange::PositionInOctave(keyId) - 1] + PersianDigit(octave);
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char may hold.
std::string KeyLabels::KeyLetter(char key) {
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key))));
}

void KeyLabels::Start() {
    if (!manager || !layer) return;
    using namespace engine::ui;
    for (OrgKey* key : manager->keys) {
        const bool black = key->type == OrgKey::Type::Black;
        Label l{key->keyId};
        l.name =
            &CreateText(*layer, "Name " + std::to_string(key->keyId), UiContext::Shape(NoteName(key->keyId)),
                        black ? 12.f : 15.f, black ? palette::Ivory : palette::TextOnLight);
        l.name->wrap = false;
        RectOf(l.name->GetNode()).Place({0, 0}, {black ? 40.f : 56.f, 20}, {}, {0.5f, 0.5f});
        // Created empty, since the letter depends on the scroll and the row shift; LateUpdate
        // fills it in.
        l.letter = &CreateText(*layer, "Letter " + std::to_string(key->keyId), "", black ? 12.f : 14.f,
                               black ? palette::Saffron : palette::PanelRaised);
        l.letter->bold = true;
        l.letter->wrap = false;
        RectOf(l.letter->GetNode()).Place({0, 0}, {30, 20}, {}, {0.5f, 0.5f});
        labels.push_back(l);
    }
}

void KeyLabels::LateUpdate() {
    if (!manager || !manager->cameraKeyboard) return;
    const engine::Camera& camera = *manager->cameraKeyboard;
    const bool names = SettingWindow::NoteNamesOn(), letters = SettingWindow::KeyLettersOn();

    // The letter each key answers to now.
    std::vector<char> letterOf(KeyboardRange::KeyCount + 1, 0);
    // When letters are off or there are no desktop keys, the table stays all zero, and zero hides
    // every letter below.
    if (letters && touch && touch->desktopKeys) {
        DesktopKeyRows& rows = touch->Rows();
        for (const DesktopKeyRows::Binding& b : DesktopKeyRows::Bindings())
            if (const int id = rows.KeyIdOf(b, *manager, camera); id > 0)
                letterOf[id] = static_cast<char>(b.key);
    }
    const float width = camera.PixelRect().width;
    for (Label& l : labels) {
        const OrgKey* key = manager->IdToOrgKey(l.keyId);
        if (!key) continue;
        const bool black = key->type == OrgKey::Type::Black;
        const float length = black ? KeyboardScene::BlackLength : KeyboardScene::WhiteLength;
        const float top = (black ? KeyboardScene::BlackHeight : KeyboardScene::WhiteHeight) / 2 + 0.002f;
        const engine::Node& surface = key->spin ? *key->spin : key->GetNode();
        // The hinge is at local x = 0 and the front at -length. Going through the spin node makes
        // a label rise with its key during the shake.
        auto place = [&](engine::ui::Text& text, float along, bool shown) {
            const engine::Vector3 s =
                camera.WorldToScreenPoint(surface.TransformPoint({-length * along, top, 0}));
            // A point behind the camera (z of 0 or less) still projects to some x, so depth is
            // tested too. The 20 pixel margin keeps a label until its centre is well past the
            // edge.
            shown = shown && s.z > 0 && s.x > -20 && s.x < width + 20;
            if (text.GetNode().ActiveSelf() != shown) text.GetNode().SetActive(shown);
            if (shown) engine::ui::RectOf(text.GetNode()).anchoredPosition = {s.x, s.y};
        };
        place(*l.name, black ? BlackNameAt : WhiteNameAt, names);
        const char c = letterOf[static_cast<size_t>(l.keyId)];
        if (c) {
            const std::string want = KeyLetter(c);
            if (l.letter->text != want) l.letter->text = want;
        }
        // A key that has lost its letter keeps the old text, so it must be hidden here.
        place(*l.letter, black ? BlackLetterAt : WhiteLetterAt, letters && c != 0);
        // A pressed key lights a saffron plate under its letter: a black key's saffron letter
        // turns dark on it, or it would vanish while held.
        if (black) l.letter->color = key->isDown || key->isDownRec ? palette::TextOnLight : palette::Saffron;
    }
}

} // namespace navaz
