/*
 * Draws and runs the strip of twelve pitch-class toggles, and adds the tuning controls to the
 * scene. BuildTuning finds the tuning, places the strip and the tuning window, and adds a button
 * to the settings. A tap on a cell only changes the shared OrgTuning; the strip listens to its
 * onChanged event and repaints all cells in Refresh, so changes made elsewhere reach it by the
 * same path. Refresh sets each AccidentalSign's kind and colour, from which Paint draws the sign.
 */
#include "app/scene/TuningStrip.h"

#include "app/AppContext.h"
#include "app/scene/KeyboardScene.h"
#include "app/scene/TuningWindow.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "screens/Palette.h"

namespace navaz {

using namespace engine::ui;
using engine::Vector2;

void AccidentalSign::Paint(PaintContext& ctx) {
    if (kind == OrgTuning::Accidental::Natural) return;
    const engine::Rect r = Rect()->CanvasRect();
    const engine::Color c = PaintColor(ctx.alpha);
    // The stroke is 11% of the width but at least 1.5: the strip's signs are 10 wide, which would
    // give 1.1, so the minimum applies.
    const float w = r.width, h = r.height, line = std::max(1.5f, w * 0.11f);
    // Turns fractions of the rectangle into canvas points, with y from 0 at the foot to 1 at the
    // head. In a 10 by 15 sign, (0.32, 0.48) lies 3.2 to the right and 7.2 up.
    auto at = [&](float fx, float fy) { return Vector2{r.x + fx * w, r.y + fy * h}; };
    if (kind == OrgTuning::Accidental::Koron) {
        // The stem, and at its foot the flag: a triangle where a flat has its bowl.
        ctx.list.AddLine(at(0.32f, 0.0f), at(0.32f, 1.0f), line, c);
        ctx.list.AddLine(at(0.32f, 0.48f), at(0.80f, 0.30f), line, c);
        ctx.list.AddLine(at(0.80f, 0.30f), at(0.32f, 0.02f), line, c);
    } else {
        // One stem crossed by a sharp's two rising bars, flagged at its head.
        ctx.list.AddLine(at(0.45f, 0.0f), at(0.45f, 1.0f), line, c);
        ctx.list.AddLine(at(0.12f, 0.30f), at(0.80f, 0.42f), line * 1.3f, c);
        ctx.list.AddLine(at(0.12f, 0.56f), at(0.80f, 0.68f), line * 1.3f, c);
        ctx.list.AddTriangle(at(0.45f, 1.0f), at(0.86f, 0.88f), at(0.45f, 0.76f), c);
    }
}

// Keeps the tuning it subscribed to, so OnDestroy can tell whether that one is still current. The
// event reports only later changes, so the first look needs its own Refresh.
void TuningStrip::Start() {
    listeningTo = OrgTuning::instance;
    if (listeningTo) listener = listeningTo->onChanged.AddListener([this] { Refresh(); });
    Refresh();
}

void TuningStrip::OnDestroy() {
    // The stored pointer is used only while it is still the registered instance; after the tuning
    // has gone or been replaced it may point at nothing valid.
    if (listeningTo && OrgTuning::instance == listeningTo) listeningTo->onChanged.RemoveListener(listener);
    listeningTo = nullptr;
}

void TuningStrip::Refresh() {
    const OrgTuning* t = OrgTuning::instance;
    for (int pc = 0; pc < 12; ++pc) {
        Cell& c = cells[static_cast<size_t>(pc)];
        // The sounding tuning: a pitch class held koron with Alt shows as koron while held.
        const float cents = t ? t->Current().Cents(pc) : 0.f;
        // Only the sign of the offset counts: -50 cents shows koron, +30 shows sori, and exactly 0
        // shows natural, whatever depths are set.
        const auto state = cents < 0   ? OrgTuning::Accidental::Koron
                           : cents > 0 ? OrgTuning::Accidental::Sori
                                       : OrgTuning::Accidental::Natural;
        // C sharp, D sharp, F sharp, G sharp and A sharp. This matters only for a natural cell,
        // which then takes the darker face, as on the keyboard.
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        if (c.face)
            c.face->color = state == OrgTuning::Accidental::Koron  ? palette::Saffron
                            : state == OrgTuning::Accidental::Sori ? palette::Turquoise
                            : black                                ? palette::NightLapis.WithAlpha(0.92f)
                                                                   : palette::PanelRaised.WithAlpha(0.92f);
        // Altered cells have a bright face and need dark ink; natural ones are dark and take
        // ivory.
        const engine::Color ink =
            state == OrgTuning::Accidental::Natural ? palette::Ivory : palette::TextOnLight;
        if (c.name) c.name->color = ink;
        if (c.sign) {
            c.sign->kind = state;
            c.sign->color = ink;
        }
    }
    // Without a tuning the title keeps the word given when the strip was built; a tuning with no
    // name shows that same word.
    if (title && t) title->text = UiContext::Shape(t->Current().name.empty() ? "کوک" : t->Current().name);
}

// The tuning argument serves only for the note names. Taps look up the instance when they happen,
// because it is not yet set during the build.
TuningStrip& BuildTuningStrip(AppContext& ctx, engine::Node& page, float baseline, const OrgTuning& tuning) {
    // Between the panels and the keys, on the left of the keyboard's scroll bar: small enough
    // for the band, big enough for a thumb.
    constexpr float Cell = 40, Gap = 4, Height = 42, NameWidth = 150;
    Image& bar = CreateImage(page, "TuningStrip", palette::Panel.WithAlpha(0.9f), 12);
    bar.shadowSpread = 8;
    bar.shadowColor = {0, 0, 0, 0.3f};
    // 12 cells and 11 gaps come to 524; with the margins and the name button the bar is 688 wide.
    const float cells = 12 * Cell + 11 * Gap;
    RectOf(bar.GetNode()).Place({0, 0}, {4 + cells + 6 + NameWidth + 4, Height + 4}, {16, baseline}, {0, 0});
    auto& strip = bar.GetNode().AddComponent<TuningStrip>();
    for (int pc = 0; pc < 12; ++pc) {
        Button& b = CreateButton(bar.GetNode(), "Pc" + std::to_string(pc), "", palette::PanelRaised,
                                 palette::Ivory, palette::SmallSize, 9);
        // Cells are 44 units apart: pitch class 3 starts at 4 + 3 * 44 = 136.
        RectOf(b.GetNode()).Place({0, 0.5f}, {Cell, Height}, {4 + pc * (Cell + Gap), 0}, {0, 0.5f});
        b.onClick.AddListener([pc] {
            if (OrgTuning::instance) OrgTuning::instance->Toggle(pc);
        });
        TuningStrip::Cell& cell = strip.cells[static_cast<size_t>(pc)];
        cell.button = &b;
        // The cast is unchecked and relies on CreateButton making an Image its target graphic.
        cell.face = static_cast<Image*>(b.targetGraphic);
        Text& label = CreateText(b.GetNode(), "Name", ctx.Shape(tuning.NoteName(pc)), palette::SmallSize + 2,
                                 palette::Ivory);
        label.alignment = TextAnchor::MiddleCenter;
        RectOf(label.GetNode()).Place({0.5f, 0}, {Cell + 4, 30}, {0, -3}, {0.5f, 0});
        // The label lies over the button, so it must not take the tap itself.
        label.raycastTarget = false;
        cell.name = &label;
        engine::Node& signNode = CreateUiNode(page.GetScene(), "Sign", &b.GetNode());
        RectOf(signNode).Place({0.5f, 1}, {10, 15}, {0, -2}, {0.5f, 1});
        auto& sign = signNode.AddComponent<AccidentalSign>();
        sign.raycastTarget = false;
        cell.sign = &sign;
    }
    // The tuning's name; a tap opens the tuning window (presets, depths, the four stored ones).
    Button& open =
        CreateButton(bar.GetNode(), "Open", "", palette::PanelRaised, palette::Ivory, palette::SmallSize, 9);
    RectOf(open.GetNode()).Place({0, 0.5f}, {NameWidth, Height}, {4 + cells + 6, 0}, {0, 0.5f});
    Text& title = CreateText(open.GetNode(), "Title", ctx.Shape("کوک"), palette::SmallSize, palette::Ivory);
    title.alignment = TextAnchor::MiddleCenter;
    title.bestFit = true;
    title.minFontSize = 10;
    title.raycastTarget = false;
    RectOf(title.GetNode()).Stretch(6, 2, 6, 2);
    strip.title = &title;
    open.onClick.AddListener([] { TuningWindow::showDialog(); });
    return strip;
}

// Each part depends only on its own parent: without pages the strip is skipped but the window is
// still built, and without a windows root the work ends after the strip.
void BuildTuning(AppContext& ctx) {
    // Inside the scene's build no component has been created yet: found, not asked for its instance.
    OrgTuning* tuning = ctx.scene.FindObjectOfType<OrgTuning>();
    if (!tuning) return; // no keyboard
    // The foot of the strip lies 2 units above the keyboard's share of the 720-unit height.
    if (ctx.pages)
        if (engine::Node* game = ctx.pages->Find("Game"))
            BuildTuningStrip(ctx, *game, 720 * KeyboardScene::ScreenShare + 2, *tuning);
    if (!ctx.windows) return;
    BuildTuningWindow(ctx, *ctx.windows, *tuning);
    // Looked up by path, so the settings window must be built before this runs; otherwise it gets
    // no tuning button.
    if (engine::Node* settings = ctx.windows->Find("SettingWindow/Card")) {
        Button& b = CreateButton(*settings, "Tuning", ctx.Shape("کوک کلیدها"), palette::Turquoise,
                                 palette::Ivory, palette::ButtonSize, 28);
        RectOf(b.GetNode()).Place({0.5f, 0}, {170, 56}, {-195, 28}, {0.5f, 0});
        b.onClick.AddListener([] { TuningWindow::showDialog(); });
    }
}

} // namespace navaz
