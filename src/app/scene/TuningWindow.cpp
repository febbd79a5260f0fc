/*
 * Runs the dialog that picks a mode and its tonic, sets the koron and sori depths, stores and
 * recalls tunings, and chooses the MIDI controls for them. BuildTuningWindow lays out the card and
 * gives the window pointers to the widgets that change. A tap calls a window method, which changes
 * OrgTuning or the saved settings and then calls Refresh to bring lights and labels into line. The
 * window does not listen to the tuning's change event, so OnOpen has to read the state again each
 * time.
 */
#include "app/scene/TuningWindow.h"

#include <cmath>

#include "app/AppContext.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/MidiKeyboard.h"
#include "instrument/OrgTuning.h"
#include "persistence/SaveKeys.h"
#include "persistence/SaveSystem.h"
#include "persistence/TuningPresets.h"
#include "screens/Palette.h"
#include "screens/ScreenKit.h"
#include "screens/ToastSystem.h"

namespace navaz {

using namespace engine::ui;
using engine::Node;
using engine::Vector2;

namespace {

std::string PersianNumber(int n) {
    return TuningPresets::PersianNumber(n);
}

// Null when there is no tuning or it has no presets, so callers test the result before use.
const TuningPresets* Presets() {
    return OrgTuning::instance ? OrgTuning::instance->presets : nullptr;
}

// Changes the label's ink along with the face, as ivory would be hard to read on saffron. A null
// face is ignored, so choices that were not built need no test by the caller.
void Highlight(Image* face, bool on) {
    if (face) face->color = on ? palette::Saffron : palette::PanelRaised;
    if (face)
        if (auto* label = face->GetNode().GetComponentInChildren<Text>())
            label->color = on ? palette::TextOnLight : palette::Ivory;
}

// Takes unshaped text and shapes it here, so callers must not shape it first. The button hangs
// from the card's top right corner, so negative x counts leftwards.
Button& Choice(Node& parent, const std::string& name, const std::string& raw, Vector2 size, Vector2 at,
               std::function<void()> onClick) {
    Button& b = CreateButton(parent, name, UiContext::Shape(raw), palette::PanelRaised, palette::Ivory,
                             palette::SmallSize, 10);
    RectOf(b.GetNode()).Place({1, 1}, size, at, {1, 1});
    if (auto* t = b.GetNode().GetComponentInChildren<Text>()) {
        // Names differ in length while the buttons are of fixed size, so the text may shrink, but
        // not below 11.
        t->bestFit = true;
        t->minFontSize = 11;
        RectOf(t->GetNode()).Stretch(4, 2, 4, 2);
        t->alignment = TextAnchor::MiddleCenter;
    }
    b.onClick.AddListener(std::move(onClick));
    return b;
}

Text& Caption(Node& parent, const std::string& raw, Vector2 at, float width) {
    Text& t = CreateText(parent, "Caption", UiContext::Shape(raw), palette::SmallSize, palette::IvoryMuted);
    t.alignment = TextAnchor::MiddleRight;
    t.raycastTarget = false;
    RectOf(t.GetNode()).Place({1, 1}, {width, 26}, at, {1, 1});
    return t;
}

} // namespace

void TuningWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void TuningWindow::OnDestroy() {
    // A window that registered later keeps its place; only the registered one clears the pointer.
    if (instance == this) instance = nullptr;
}

void TuningWindow::showDialog() {
    if (instance) instance->Show();
}

void TuningWindow::OnOpen() {
    // While this is set DepthsChanged returns at once. Otherwise filling the koron slider could
    // send its new value back to the tuning together with the sori slider's old one.
    filling = true;
    if (OrgTuning* t = OrgTuning::instance) {
        if (koron) koron->SetValue(t->KoronDepth(), false);
        if (sori) sori->SetValue(t->SoriDepth(), false);
    }
    filling = false;
    Refresh();
}

// Plays the chosen mode on the chosen tonic. ChoosePreset, ChooseTonic and ChooseModel set their
// part first and then meet here.
void TuningWindow::ApplyChoice() {
    if (OrgTuning* t = OrgTuning::instance) t->ApplyPreset(preset, tonic);
    Refresh();
}

void TuningWindow::ChoosePreset(const std::string& key) {
    // An unknown key leaves the tonic as it was, since only a preset that is found brings its own.
    preset = key;
    // A mode chosen anew starts on its usual tonic; the player moves it from there.
    if (const TuningPresets* p = Presets())
        if (const TuningPreset* chosen = p->Find(key)) tonic = chosen->tonic;
    ApplyChoice();
}

// Keeps the mode and moves only its tonic.
void TuningWindow::ChooseTonic(int pitchClass) {
    tonic = pitchClass;
    ApplyChoice();
}

void TuningWindow::ChooseModel(const std::string& key) {
    const TuningPresets* p = Presets();
    const TuningModel* m = p ? p->FindModel(key) : nullptr;
    OrgTuning* t = OrgTuning::instance;
    // An unknown model or a missing tuning changes nothing, not even the lights.
    if (!m || !t) return;
    // The depths must be set before OnOpen, which reads them back from the tuning into the
    // sliders. ApplyChoice comes last, so the mode is applied again with the new depths.
    t->SetDepths(m->koron, m->sori);
    OnOpen(); // the sliders show the model's depths
    ApplyChoice();
}

// Sends both depths together, whichever slider moved. Unlike ChooseModel it does not apply the
// mode again; Refresh then shows whether the mode still matches.
void TuningWindow::DepthsChanged() {
    if (filling || !koron || !sori || !OrgTuning::instance) return;
    OrgTuning::instance->SetDepths(koron->Value(), sori->Value());
    Refresh();
}

void TuningWindow::StoreSlot(int slot) {
    if (!OrgTuning::instance) return;
    OrgTuning::instance->StoreSlot(slot);
    // Slots count from 0 in the code and from 1 for the player, so slot 0 is announced as 1.
    ToastSystem::Toast("کوک در خانهٔ " + PersianNumber(slot + 1) + " نگه داشته شد", 2);
    Refresh();
}

void TuningWindow::RecallSlot(int slot) {
    // A recall that fails, as the result tells, leaves the window as it is.
    if (OrgTuning::instance && OrgTuning::instance->RecallSlot(slot)) Refresh();
}

namespace {
// The choices a tap steps through: an octave below the keys (C1, C0), one above (C♯7–C8), none;
// the soft pedal, the sostenuto, a foot controller, none.
constexpr int MidiKeyChoices[] = {24, 12, 97, -1};
constexpr int MidiPedalChoices[] = {67, 66, 4, -1};

// Steps round the list: 24, 12, 97, -1 and then 24 again. A value that is not in the list, such as
// one saved otherwise, leads to the first choice.
template <size_t N> int After(const int (&choices)[N], int current) {
    for (size_t i = 0; i < N; ++i)
        if (choices[i] == current) return choices[(i + 1) % N];
    return choices[0];
}

} // namespace

// The step starts from the value MidiKeyboard reports, not from one kept in the window, and
// Refresh asks it again for the label.
void TuningWindow::NextMidiKeys() {
    SaveSystem::SetInt(SaveKeys::settingMidiTuningKeys,
                       After(MidiKeyChoices, MidiKeyboard::TuningKeysFrom()));
    SaveSystem::Save();
    Refresh();
}

void TuningWindow::NextMidiPedal() {
    SaveSystem::SetInt(SaveKeys::settingMidiKoronControl,
                       After(MidiPedalChoices, MidiKeyboard::KoronController()));
    SaveSystem::Save();
    Refresh();
}

void TuningWindow::Refresh() {
    const OrgTuning* t = OrgTuning::instance;
    const TuningPresets* p = Presets();
    // The mode and tonic are lit only while the keys play them: after an edit on the strip, a
    // stored tuning or new depths they no longer describe what sounds.
    const TuningPreset* chosen = p ? p->Find(preset) : nullptr;
    // Builds the chosen mode afresh at the present depths and compares its offsets with the base
    // tuning. Using Base and not Current keeps a key held koron for a moment from putting out the
    // light. A found preset implies p is not null.
    const bool playing =
        chosen && t && p->Make(*chosen, tonic, t->KoronDepth(), t->SoriDepth()).SameOffsets(t->Base());
    for (Choice& c : presets)
        Highlight(c.face, playing && c.key == preset);
    for (int pc = 0; pc < 12; ++pc)
        Highlight(tonics[static_cast<size_t>(pc)], playing && pc == tonic);
    for (Choice& c : models) {
        const TuningModel* m = p ? p->FindModel(c.key) : nullptr;
        // Both depths must be exactly equal, so one step on either slider puts the light out, and
        // two models with the same depths would light together.
        Highlight(c.face, m && t && m->koron == t->KoronDepth() && m->sori == t->SoriDepth());
    }
    if (t && koronValue)
        koronValue->text = UiContext::Shape(PersianNumber(static_cast<int>(std::lround(t->KoronDepth()))));
    if (t && soriValue)
        soriValue->text = UiContext::Shape(PersianNumber(static_cast<int>(std::lround(t->SoriDepth()))));
    // A tuning without a name is shown as equal temperament.
    if (t && current)
        current->text = UiContext::Shape(t->Current().name.empty() ? "معتدل" : t->Current().name);
    if (midiKeys) {
        const int from = MidiKeyboard::TuningKeysFrom();
        const OrgTuning* tuning = OrgTuning::instance;
        auto name = [&](int note) {
            // Octaves count so that note 60 is C4: note 24 gives C1, and note 97 gives pitch class
            // 1 in octave 7.
            return (tuning ? tuning->NoteName(note % 12) : std::string()) + PersianNumber(note / 12 - 1);
        };
        // The range covers twelve keys, so a start at 24 reads C1 to B1. The negative "off" value
        // is tested first and never reaches the note arithmetic.
        midiKeys->text =
            UiContext::Shape(from < 0 ? std::string("کلیدهای کوک MIDI: خاموش")
                                      : "کلیدهای کوک MIDI: " + name(from) + " تا " + name(from + 11));
    }
    if (midiPedal) {
        const int cc = MidiKeyboard::KoronController();
        midiPedal->text = UiContext::Shape(cc < 0 ? std::string("پدال کرن MIDI: خاموش")
                                                  : "پدال کرن MIDI: CC " + std::to_string(cc));
    }
    for (int s = 0; s < OrgTuning::Slots; ++s)
        if (Image* face = slots[static_cast<size_t>(s)]) {
            // Guards the Slot call below: an empty slot shows its number and the word for empty.
            // The colour marks a slot as filled, not as the one now sounding.
            const bool has = t && t->HasSlot(s);
            face->color = has ? palette::Turquoise : palette::PanelRaised;
            if (auto* label = face->GetNode().GetComponentInChildren<Text>())
                label->text =
                    UiContext::Shape(has ? t->Slot(s).name : "خانهٔ " + PersianNumber(s + 1) + " (خالی)");
        }
}

// Labels that depend on the state are left blank or provisional here, since OnOpen refreshes them.
// Without presets the mode and model buttons are left out and the rest still works.
void BuildTuningWindow(AppContext& ctx, Node& windowsRoot, const OrgTuning& tuning) {
    Node* cardNode = nullptr;
    auto& w = kit::MakeWindow<TuningWindow>(windowsRoot, "TuningWindow", {1080, 664}, cardNode);
    Node& card = *cardNode;

    Text& title = CreateText(card, "Title", ctx.Shape("کوک"), palette::TitleSize - 4, palette::Saffron);
    title.alignment = TextAnchor::MiddleRight;
    RectOf(title.GetNode()).Place({1, 1}, {300, 48}, {-32, -18}, {1, 1});
    Text& current = CreateText(card, "Current", "", palette::BodySize, palette::Ivory);
    current.alignment = TextAnchor::MiddleLeft;
    RectOf(current.GetNode()).Place({0, 1}, {640, 48}, {32, -18}, {0, 1});
    w.current = &current;

    const TuningPresets* p = tuning.presets;
    // Modes, five to a row, read from the right.
    Caption(card, "دستگاه و آواز", {-32, -74}, 300);
    if (p)
        for (size_t i = 0; i < p->presets.size(); ++i) {
            const TuningPreset& preset = p->presets[i];
            // Index 7 falls in row 1, column 2, at x -440 and y -156. Three rows end at y -252,
            // just above the tonic caption at -266, so up to 15 modes fit.
            const int row = static_cast<int>(i) / 5, col = static_cast<int>(i) % 5;
            Button& b = Choice(card, "Preset_" + preset.key, preset.name, {196, 44},
                               {-32.f - col * 204.f, -104.f - row * 52.f},
                               [&w, key = preset.key] { w.ChoosePreset(key); });
            // Keeps a copy of the key beside the button's face, so Refresh can match the light to
            // the chosen mode by key.
            w.presets.push_back({preset.key, static_cast<Image*>(b.targetGraphic)});
        }
    // Tonics, C on the left as the keys run.
    Caption(card, "درجهٔ اول (تونیک)", {-32, -266}, 300);
    for (int pc = 0; pc < 12; ++pc) {
        const std::string name = tuning.NoteName(pc);
        // Positions count from the right edge, so the index is reversed: pitch class 11 lies at
        // -32 and C at -956, the far left.
        Button& b = Choice(card, "Tonic_" + std::to_string(pc), name, {78, 44},
                           {-32.f - (11 - pc) * 84.f, -296.f}, [&w, pc] { w.ChooseTonic(pc); });
        w.tonics[static_cast<size_t>(pc)] = static_cast<Image*>(b.targetGraphic);
    }
    // Depths: a model's, or the player's own on the sliders.
    Caption(card, "اندازهٔ کرن و سری (سنت)", {-32, -358}, 300);
    if (p)
        for (size_t i = 0; i < p->models.size(); ++i) {
            // Models are 204 units apart from the right; a third would start at -440 and run into
            // the slider captions at -470.
            const TuningModel& m = p->models[i];
            Button& b =
                Choice(card, "Model_" + m.key,
                       m.name + " (" + PersianNumber(static_cast<int>(std::lround(m.koron))) + ")", {196, 44},
                       {-32.f - i * 204.f, -388.f}, [&w, key = m.key] { w.ChooseModel(key); });
            w.models.push_back({m.key, static_cast<Image*>(b.targetGraphic)});
        }
    // The pointers come in by reference, so each call fills the window's own fields. Until both
    // sliders are stored DepthsChanged returns early, so building the rows cannot alter the
    // tuning.
    auto depthRow = [&](const char* name, const std::string& raw, float y, Slider*& slider, Text*& value) {
        Caption(card, raw, {-470, y}, 70);
        Slider& s = CreateSlider(card, name, palette::NightLapis, palette::Turquoise, palette::Ivory);
        s.minValue = OrgTuning::MinDepth;
        s.maxValue = OrgTuning::MaxDepth;
        // Depths move in whole cents, which matches the rounded numbers shown beside the sliders.
        s.wholeNumbers = true;
        RectOf(s.GetNode()).Place({1, 1}, {260, 14}, {-550, y - 6}, {1, 1});
        s.onValueChanged.AddListener([&w](float) { w.DepthsChanged(); });
        slider = &s;
        Text& v = CreateText(card, std::string(name) + "Value", "", palette::SmallSize, palette::Ivory);
        v.alignment = TextAnchor::MiddleLeft;
        RectOf(v.GetNode()).Place({1, 1}, {50, 26}, {-870, y}, {1, 1});
        value = &v;
    };
    depthRow("KoronDepth", "کرن", -380, w.koron, w.koronValue);
    depthRow("SoriDepth", "سری", -412, w.sori, w.soriValue);
    // The player's four.
    Caption(
        card,
        "کوک‌های من: ضربه برای نواختن، نگه‌داری با دکمهٔ زیرش",
        {-32, -450}, 600);
    // Each column holds a recall button with its store button 6 units below. Columns are 252 units
    // apart, so the fourth starts at -788 and ends at -1028, inside the 1080-wide card.
    for (int s = 0; s < OrgTuning::Slots; ++s) {
        Button& recall = Choice(card, "Slot_" + std::to_string(s), "خانهٔ " + PersianNumber(s + 1), {240, 44},
                                {-32.f - s * 252.f, -480.f}, [&w, s] { w.RecallSlot(s); });
        w.slots[static_cast<size_t>(s)] = static_cast<Image*>(recall.targetGraphic);
        Button& store = Choice(card, "Store_" + std::to_string(s), "نگه‌داری کوک کنونی",
                               {240, 34}, {-32.f - s * 252.f, -530.f}, [&w, s] { w.StoreSlot(s); });
        static_cast<Image*>(store.targetGraphic)->outline = 2;
    }
    // A MIDI keyboard's share: which twelve keys toggle, which pedal holds keys koron.
    auto midiButton = [&](const char* name, float x, Text*& label, std::function<void()> next) {
        Button& b =
            CreateButton(card, name, "", palette::PanelRaised, palette::Ivory, palette::SmallSize, 10);
        RectOf(b.GetNode()).Place({1, 0}, {300, 40}, {x, 22}, {1, 0});
        static_cast<Image*>(b.targetGraphic)->outline = 2;
        Text& t = CreateText(b.GetNode(), "Label", "", palette::SmallSize, palette::Ivory);
        t.alignment = TextAnchor::MiddleCenter;
        // The label covers the button and must let taps through to it.
        t.raycastTarget = false;
        t.bestFit = true;
        t.minFontSize = 11;
        RectOf(t.GetNode()).Stretch(6, 2, 6, 2);
        label = &t;
        b.onClick.AddListener(std::move(next));
    };
    midiButton("MidiKeys", -32, w.midiKeys, [&w] { w.NextMidiKeys(); });
    midiButton("MidiPedal", -344, w.midiPedal, [&w] { w.NextMidiPedal(); });
    Button& close = CreateButton(card, "Close", ctx.Shape("بستن"), palette::Saffron, palette::TextOnLight,
                                 palette::ButtonSize, 22);
    RectOf(close.GetNode()).Place({0, 0}, {160, 44}, {32, 20}, {0, 0});
    close.onClick.AddListener([&w] { w.Close(); });
}

} // namespace navaz
