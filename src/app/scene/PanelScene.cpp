/*
 * Builds the play screen's controls around the keyboard: the instrument panel with its tabs and
 * item list, the recorder and tempo cards, the scroll bar, the ad buttons and the hints.
 * BuildPlayScreen creates OrgMenuManager early; the card builders then store their widgets in its
 * fields and route taps to it, to the OrgManager and OrgRecordManager singletons or to the
 * windows. GamePage comes after them and takes the hint nodes and ad buttons. Item buttons are
 * only described here, by a prefab given to the panel. The keyboard must be built beforehand,
 * since the scroll bar's size and start come from it.
 */
#include "app/scene/PanelScene.h"

#include "app/AppContext.h"
#include "app/scene/Icons.h"
#include "app/scene/KeyboardScene.h"
#include "app/scene/SceneParts.h"
#include "app/scene/SongsWindow.h"
#include "app/scene/TuningWindow.h"
#include "base/ServiceRegistry.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgManager.h"
#include "persistence/ValueResources.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecorderPanel.h"
#include "screens/DisplayButtonItem.h"
#include "screens/GamePage.h"
#include "screens/HandTutorial.h"
#include "screens/ItemGrid.h"
#include "screens/OrgMenuManager.h"
#include "screens/Palette.h"
#include "screens/PointerRelease.h"
#include "screens/ScreenKit.h"
#include "screens/SignImage.h"

namespace navaz {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
namespace pal = palette;
using kit::PoseOf;

namespace {

// Shared by the button template and the grid, which must agree on the cell size. Three columns
// take 3 x 170 + 2 x 10 spacing + 2 x 6 padding = 542 units, within the 548 that the list has
// inside the 560-wide panel.
constexpr Vector2 ItemCell{170, 96};

// The anchor is also the pivot, so offset is measured between the same corner of the card and of
// its parent: {0, 1} with {16, -84} puts the card's top left corner 16 units in and 84 down.
Image& Card(Node& parent, const std::string& name, Vector2 anchor, Vector2 size, Vector2 offset) {
    Image& card = CreateImage(parent, name, pal::Panel.WithAlpha(0.94f), 22);
    card.shadowSpread = 14;
    card.shadowColor = {0, 0, 0, 0.35f};
    RectOf(card.GetNode()).Place(anchor, size, offset, anchor);
    return card;
}

// A card's small title in its top right corner, with a sign.
void CardTitle(AppContext& ctx, Node& card, const char* icon, const std::string& raw) {
    Text& t = Line(card, "Title", ctx.Shape(raw), pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight);
    RectOf(t.GetNode()).Place({1, 1}, {220, 30}, {-44, -10}, {1, 1});
    Text& sign = Line(card, "TitleIcon", icon, pal::SmallSize, pal::Saffron);
    RectOf(sign.GetNode()).Place({1, 1}, {24, 30}, {-16, -10}, {1, 1});
}

// The button template of the list: the kind's colour as its face, the sign and the picture of
// the item at the top right, its name on a dark band along the bottom, and the lock with its
// price or level in the top left.
engine::Prefab ItemButtonPrefab(const AppContext& ctx) {
    // Shaped once here and captured by value: the builder runs later, possibly many times, and so
    // does not depend on ctx still being there.
    const std::string level = ctx.Shape("سطح ");
    const std::string newWord = ctx.Shape("تازه");
    return engine::Prefab("DisplayButton", [level, newWord](Node& top) {
        RectOf(top).Place({1, 1}, ItemCell);
        auto& face = top.AddComponent<Image>();
        face.cornerRadius = 16;
        face.shadowSpread = 8;
        face.shadowColor = {0, 0, 0, 0.3f};
        auto& button = top.AddComponent<Button>();
        button.targetGraphic = &face;
        auto& item = top.AddComponent<DisplayButtonItem>();
        item.backGraphicImage = &face;
        button.onClick.AddListener([&item] { item.OnTap(); });

        // BuildPlayScreen finds this text by the name "Sign" to hook up ItemSign, so the two must
        // be renamed together. The keyboard sign stays until the item's type is read, and the
        // picture below takes the same 44 x 44 square.
        Text& sign = Line(top, "Sign", icons::Keyboard, 30, pal::Ivory.WithAlpha(0.9f));
        RectOf(sign.GetNode()).Place({1, 1}, {44, 44}, {-10, -6}, {1, 1});
        Image& picture = CreateImage(top, "Icon", engine::Color::White(), 0);
        picture.raycastTarget = false;
        RectOf(picture.GetNode()).Place({1, 1}, {44, 44}, {-10, -6}, {1, 1});
        item.img = &picture;

        Image& band = CreateImage(top, "NameBand", pal::NightLapis.WithAlpha(0.55f), 16);
        band.raycastTarget = false;
        RectOf(band.GetNode()).Place({0.5f, 0}, {ItemCell.x, 40}, {0, 0}, {0.5f, 0});
        Text& name = Line(band.GetNode(), "Name", "", pal::BodySize - 2, pal::Ivory);
        name.bold = true;
        name.bestFit = true;
        name.minFontSize = 12;
        RectOf(name.GetNode()).Stretch(8, 0, 8, 0);
        item.text = &name;

        // One node holds the padlock and the price, so lockRoot shows or hides both, while
        // coinRoot reaches the price alone.
        Node& lock = CreateUiNode(top.GetScene(), "Lock", &top);
        RectOf(lock).Stretch();
        Text& padlock = Line(lock, "Padlock", icons::Lock, 20, pal::Ivory.WithAlpha(0.85f));
        RectOf(padlock.GetNode()).Place({0, 1}, {28, 28}, {8, -8}, {0, 1});
        item.lockRoot = &lock;
        Image& price = CreateImage(lock, "Price", pal::NightLapis.WithAlpha(0.8f), 12);
        price.raycastTarget = false;
        RectOf(price.GetNode()).Place({0, 1}, {78, 26}, {38, -9}, {0, 1});
        Image& coin = CreateImage(price.GetNode(), "Coin", pal::Saffron, 8);
        coin.raycastTarget = false;
        RectOf(coin.GetNode()).Place({1, 0.5f}, {16, 16}, {-6, 0}, {1, 0.5f});
        Text& amount = Line(price.GetNode(), "Amount", "0", pal::SmallSize, pal::Ivory);
        amount.bold = true;
        RectOf(amount.GetNode()).Stretch(4, 0, 24, 0);
        item.coinRoot = &price.GetNode();
        item.priceStars = &amount;

        // Parented to the button, not to the lock, so it can be shown without the padlock. It
        // starts at the same point as the price, 38 units in, just past the padlock's end at 8 +
        // 28 = 36; showing both would overlap them.
        Image& levelPill = CreateImage(top, "LevelBadge", pal::Pomegranate, 12);
        levelPill.raycastTarget = false;
        RectOf(levelPill.GetNode()).Place({0, 1}, {72, 26}, {38, -9}, {0, 1});
        Text& levelText = Line(levelPill.GetNode(), "Text", level, pal::SmallSize - 1, pal::Ivory);
        RectOf(levelText.GetNode()).Stretch();
        item.levelText = &levelText;
        item.levelRoot = &levelPill.GetNode();

        Image& fresh = CreateImage(top, "NewBadge", pal::Saffron, 10);
        fresh.raycastTarget = false;
        RectOf(fresh.GetNode()).Place({0, 1}, {52, 22}, {8, -10}, {0, 1});
        Text& freshText = Line(fresh.GetNode(), "Text", newWord, 13, pal::TextOnLight);
        freshText.bold = true;
        RectOf(freshText.GetNode()).Stretch();
        fresh.GetNode().SetActive(false);
        item.newBadgeObj = &fresh.GetNode();

        Image& ring = CreateImage(top, "Selected", pal::Ivory, 18);
        ring.outline = 3;
        ring.raycastTarget = false;
        // Negative insets push the ring 3 units past the button on each side, the width of its
        // outline, so it frames the face instead of covering its edge.
        RectOf(ring.GetNode()).Stretch(-3, -3, -3, -3);
        ring.GetNode().SetActive(false);
        item.selectedTransform = &ring.GetNode();

        auto& a = top.AddComponent<engine::Animator>();
        a.AddState("Idle", 0, PoseOf(1));
        // On showLockEffect the button swells to 1.06 in 0.12 seconds and settles back in 0.16.
        // LockSettle starts from the same pose LockEffect ends in; change one scale and the other
        // must follow, or the button jumps.
        a.AddState("LockEffect", 0.12f, PoseOf(1, 1.06f)).next = "LockSettle";
        a.AddState("LockSettle", 0.16f, PoseOf(1)).from = PoseOf(1, 1.06f);
        a.AddTrigger("showLockEffect");
        a.AddTransition({"", "LockEffect", "showLockEffect", engine::Animator::ConditionMode::If, 0, 0});
    });
}

// The kind's sign on each button, once it is bound (the pictures of the catalogue are drawn
// over it when present).
class ItemSign : public engine::Component {
  public:
    DisplayButtonItem* item = nullptr;
    Text* sign = nullptr;
    void LateUpdate() override {
        if (!item || !sign) return;
        switch (item->type) {
        case DisplayButtonItem::Type::Profile:
            sign->text = icons::Keyboard;
            break;
        case DisplayButtonItem::Type::Ritm:
            sign->text = icons::Heartbeat;
            break;
        case DisplayButtonItem::Type::Acord:
            sign->text = icons::Signal;
            break;
        case DisplayButtonItem::Type::Pad:
            sign->text = icons::Bolt;
            break;
        default:
            break;
        }
        // One pass is enough: once the type is read the component switches itself off, so a type
        // changed later leaves the sign as it was until the component is enabled again.
        SetEnabled(false);
    }
};

Button& Tab(AppContext& ctx, Node& row, const std::string& name, const char* icon, const std::string& raw,
            int index) {
    // Index counts from the right, matching the reading order: each tab is 122 wide on a step of
    // 130, leaving 8 between them. Index 3 starts 390 units in and ends at 512, inside the
    // 536-wide row.
    Button& b = CreateButton(row, name, "", pal::PanelRaised, pal::Ivory, pal::BodySize, 14);
    RectOf(b.GetNode()).Place({1, 0.5f}, {122, 44}, {-(index * 130.f), 0}, {1, 0.5f});
    Text& label = Line(b.GetNode(), "Label", ctx.Shape(raw), pal::BodySize, pal::Ivory);
    label.bold = true;
    RectOf(label.GetNode()).Stretch(8, 0, 38, 0);
    Text& sign = Line(b.GetNode(), "Icon", icon, pal::SmallSize, pal::Ivory.WithAlpha(0.85f));
    RectOf(sign.GetNode()).Place({1, 0.5f}, {26, 26}, {-12, 0}, {1, 0.5f});
    return b;
}

// A small round control with a caption under it.
Button& Control(AppContext& ctx, Node& parent, const std::string& name, const char* icon,
                const std::string& raw, engine::Color background, float size, Vector2 offset) {
    Button& b = RoundIconButton(parent, name, icon, background, pal::Ivory, size);
    RectOf(b.GetNode()).Place({0.5f, 0.5f}, {size, size}, offset);
    if (!raw.empty()) {
        Text& caption = Line(b.GetNode(), "Caption", ctx.Shape(raw), pal::SmallSize - 2, pal::IvoryMuted);
        RectOf(caption.GetNode()).Place({0.5f, 0}, {120, 24}, {0, -26}, {0.5f, 0});
    }
    return b;
}

// Shows `follower` exactly while `lead` is shown.
class ShownBeside : public engine::Component {
  public:
    engine::Node* lead = nullptr;
    engine::Node* follower = nullptr;
    void LateUpdate() override {
        // Compares the nodes' own active flags, not whether a parent is hidden, and calls
        // SetActive only when they differ, so a steady state costs no more than the check.
        if (lead && follower && follower->ActiveSelf() != lead->ActiveSelf())
            follower->SetActive(lead->ActiveSelf());
    }
};

// Lays out the card and hands its widgets to both the panel and RecorderPanel, so either can
// change what the record button shows. The record and play buttons occupy the same spot; only
// record is active at the start.
void BuildRecorderCard(AppContext& ctx, Node& hud, OrgMenuManager& panel) {
    Image& card = Card(hud, "RecorderCard", {0, 1}, {300, 236}, {16, -84});
    CardTitle(ctx, card.GetNode(), icons::Record, "ضبط آهنگ");
    Node& c = card.GetNode();

    Text& timer = Line(c, "TimerText", "REC", pal::BodySize, pal::Ivory, TextAnchor::MiddleLeft);
    timer.bold = true;
    RectOf(timer.GetNode()).Place({0, 1}, {110, 30}, {18, -10}, {0, 1});

    Button& record = RoundIconButton(c, "RecordButton", "", pal::Pomegranate, pal::Ivory, 84);
    RectOf(record.GetNode()).Place({0.5f, 0.5f}, {84, 84}, {0, 22});
    auto& face = *static_cast<Image*>(record.targetGraphic);
    face.shadowSpread = 16;
    face.shadowColor = pal::Pomegranate.WithAlpha(0.45f);
    // The record button is made with an empty icon because its sign changes: this SignImage child
    // has a Record and a Stop shape, both handed over below.
    Node& signNode = CreateUiNode(ctx.scene, "Sign", &record.GetNode());
    RectOf(signNode).Place({0.5f, 0.5f}, {30, 30});
    auto& sign = signNode.AddComponent<SignImage>();
    sign.color = pal::Ivory;
    sign.raycastTarget = false;
    sign.sprite = SignImage::Record;
    auto& pulse = record.GetNode().AddComponent<engine::Animator>();
    // No transition or trigger links these two states, so code holding recordAnimator has to play
    // them by name. Recording swells from 1 to 1.07 over 0.6 seconds.
    pulse.AddState("Normal", 0, PoseOf(1));
    pulse.AddState("Recording", 0.6f, PoseOf(1, 1.07f), true).from = PoseOf(1);

    // In the record button's place once a take is saved, with the way back to recording beside it.
    Button& play = RoundIconButton(c, "PlayButton", icons::Play, pal::Turquoise, pal::Ivory, 84);
    RectOf(play.GetNode()).Place({0.5f, 0.5f}, {84, 84}, {0, 22});
    play.GetNode().SetActive(false);
    Button& dismiss =
        RoundIconButton(c, "DismissButton", icons::Close, pal::PanelRaised, pal::IvoryMuted, 32);
    RectOf(dismiss.GetNode()).Place({0.5f, 0.5f}, {32, 32}, {-54, 52});
    dismiss.onClick.AddListener([] {
        if (OrgRecordManager::P) OrgRecordManager::P->ResetRecorderButton();
    });
    dismiss.GetNode().SetActive(false);
    // Placed on the card, which does not depend on either button being shown; code that shows or
    // hides play thus need not handle the dismiss button.
    auto& beside = c.AddComponent<ShownBeside>();
    beside.lead = &play.GetNode();
    beside.follower = &dismiss.GetNode();

    Button& upload = Control(ctx, c, "UploadButton", icons::Upload, "ارسال", pal::PanelRaised, 48, {104, 22});
    upload.onClick.AddListener([&panel] { panel.UploadRecord(); });

    // The player's saved songs and MIDI files.
    Button& songs = CreateButton(c, "SongsButton", "", pal::PanelRaised, pal::Ivory, pal::SmallSize, 19);
    RectOf(songs.GetNode()).Place({1, 0}, {170, 38}, {-16, 14}, {1, 0});
    Text& songsLabel =
        Line(songs.GetNode(), "Label", ctx.Shape("موسیقی‌های من"), pal::SmallSize, pal::Ivory);
    RectOf(songsLabel.GetNode()).Stretch(8, 0, 34, 0);
    Text& songsSign = Line(songs.GetNode(), "Icon", icons::Folder, pal::SmallSize, pal::Saffron);
    RectOf(songsSign.GetNode()).Place({1, 0.5f}, {24, 24}, {-10, 0}, {1, 0.5f});
    songs.onClick.AddListener([] { SongsWindow::ShowSongs(); });
    Button& midi =
        CreateButton(c, "OpenMidiButton", "MIDI", pal::PanelRaised, pal::Saffron, pal::SmallSize, 19);
    RectOf(midi.GetNode()).Place({0, 0}, {88, 38}, {16, 14}, {0, 0});
    midi.onClick.AddListener([] { SongsWindow::ShowMidiFiles(); });

    // The same widgets go to the panel and, below, to RecorderPanel. A replaced widget has to be
    // set in both, or one of them keeps driving the old one.
    panel._recorderPanel_timer_text = &timer;
    panel._recorderPanel_play_button = &play;
    panel._recorderPanel_record_button = &record;
    panel._recorderPanel_record_imageSign = &sign;
    panel._recorderPanel_record_spriteSign_record = SignImage::Record;
    panel._recorderPanel_record_spriteSign_stop = SignImage::Stop;

    RecorderPanel& controls = ctx.services.Get<RecorderPanel>();
    controls.timerText = &timer;
    controls.recordButton = &record;
    controls.recordAnimator = &pulse;
    controls.playButton = &play;
    controls.recordImageSign = &sign;
    controls.spriteSignRecord = SignImage::Record;
    controls.spriteSignStop = SignImage::Stop;
}

void BuildTempoCard(AppContext& ctx, Node& hud, OrgMenuManager& panel) {
    // The card starts 16 units after the recorder card (16 + 300 + 16 = 332) and ends at 688; on
    // the 1280-wide canvas the instrument panel begins at 1280 - 16 - 560 = 704.
    Image& card = Card(hud, "TempoCard", {0, 1}, {356, 236}, {332, -84});
    Node& c = card.GetNode();
    CardTitle(ctx, c, icons::Heartbeat, "تمپوی ریتم");

    // − value + and back to 1, read from the right as the rest of the page.
    Button& up = RoundIconButton(c, "TempoUp", icons::Plus, pal::Turquoise, pal::Ivory, 44);
    // Placed from the right edge: plus takes 24 to 68, the value 80 to 180, minus 192 to 236 and
    // reset 256 to 300. Widening one shifts the offsets of those after it.
    RectOf(up.GetNode()).Place({1, 1}, {44, 44}, {-24, -52}, {1, 1});
    up.onClick.AddListener([] {
        if (OrgManager::instance) OrgManager::instance->PitchUp();
    });
    Image& valueBox = CreateImage(c, "TempoValue", pal::NightLapis, 12);
    valueBox.raycastTarget = false;
    RectOf(valueBox.GetNode()).Place({1, 1}, {100, 44}, {-80, -52}, {1, 1});
    Text& value = Line(valueBox.GetNode(), "Text", "1", pal::ButtonSize, pal::Saffron);
    value.bold = true;
    RectOf(value.GetNode()).Stretch();
    panel.pitchTextValue = &value;
    Button& down = RoundIconButton(c, "TempoDown", icons::Minus, pal::Turquoise, pal::Ivory, 44);
    RectOf(down.GetNode()).Place({1, 1}, {44, 44}, {-192, -52}, {1, 1});
    down.onClick.AddListener([] {
        if (OrgManager::instance) OrgManager::instance->PitchDown();
    });
    Button& reset = RoundIconButton(c, "TempoReset", icons::Undo, pal::PanelRaised, pal::Ivory, 44);
    RectOf(reset.GetNode()).Place({1, 1}, {44, 44}, {-256, -52}, {1, 1});
    reset.onClick.AddListener([] {
        if (OrgManager::instance) OrgManager::instance->ResetPitch();
    });

    Text& tuneTitle =
        Line(c, "TuneTitle", ctx.Shape("کوک ساز"), pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight);
    RectOf(tuneTitle.GetNode()).Place({1, 1}, {120, 26}, {-24, -112}, {1, 1});
    Scrollbar& tune = CreateScrollbar(c, "PitchScrollbar", pal::NightLapis, pal::Saffron, false);
    RectOf(tune.GetNode()).Place({1, 1}, {196, 18}, {-140, -116}, {1, 1});
    tune.SetSize(0.16f);
    // The handle starts in the middle, with room to tune both ways. The value is set before the
    // listener is added, so building the card does not call OnChangePitch.
    tune.SetValue(0.5f, false);
    tune.onValueChanged.AddListener([&panel](float) { panel.OnChangePitch(); });
    panel.pitchScrollbar = &tune;
    Button& tuneReset = RoundIconButton(c, "PitchReset", icons::Undo, pal::PanelRaised, pal::Ivory, 34);
    RectOf(tuneReset.GetNode()).Place({0, 1}, {34, 34}, {14, -108}, {0, 1});
    tuneReset.onClick.AddListener([&panel] { panel.PitchScollUp(); });

    Button& stop = CreateButton(c, "StopButton", "", pal::Pomegranate, pal::Ivory, pal::BodySize, 22);
    RectOf(stop.GetNode()).Place({1, 0}, {212, 46}, {-14, 18}, {1, 0});
    // The keys' tuning: koron and sori, the Persian modes, the player's own (the tuning window).
    Button& tuning =
        CreateButton(c, "TuningButton", ctx.Shape("کوک"), pal::Turquoise, pal::Ivory, pal::BodySize - 2, 22);
    RectOf(tuning.GetNode()).Place({0, 0}, {110, 46}, {14, 18}, {0, 0});
    tuning.onClick.AddListener([] { TuningWindow::showDialog(); });
    Text& stopLabel =
        Line(stop.GetNode(), "Label", ctx.Shape("توقف ریتم و آکورد"), pal::BodySize - 2, pal::Ivory);
    RectOf(stopLabel.GetNode()).Stretch(12, 0, 40, 0);
    Text& stopSign = Line(stop.GetNode(), "Icon", icons::Stop, pal::SmallSize, pal::Ivory);
    RectOf(stopSign.GetNode()).Place({1, 0.5f}, {24, 24}, {-16, 0}, {1, 0.5f});
    stop.onClick.AddListener([] {
        if (OrgManager::instance) OrgManager::instance->Stop();
    });
    panel._orgStopButton = &stop;
}

} // namespace

// Fills the page and returns the panel component, which lives on the InstrumentPanel node. The
// listeners below hold references to components on this page, so none of them may run after the
// page is destroyed. The catalogue is only read during this call.
OrgMenuManager& BuildPlayScreen(AppContext& ctx, Node& page, OrgManager& keyboard,
                                ValueResources& catalogue) {
    engine::Scene& scene = ctx.scene;
    Node& hud = CreateUiNode(scene, "Hud", &page);
    RectOf(hud).Stretch();
    hud.AddComponent<CanvasGroup>();
    auto& display = hud.AddComponent<engine::Animator>();
    display.AddState("Normal", 0, PoseOf(1));
    // showTrigger plays the controls in: they fade up over 0.25 seconds while rising 12 units to
    // their place.
    display.AddState("Show", 0.25f, PoseOf(1)).from = PoseOf(0, 1, {0, -12});
    display.AddTrigger("showTrigger");
    display.AddTransition({"", "Show", "showTrigger", engine::Animator::ConditionMode::If, 0, 0});

    // The instrument panel on the right.
    Image& panelCard = Card(hud, "InstrumentPanel", {1, 1}, {560, 332}, {-16, -16});
    Node& panelNode = panelCard.GetNode();
    panelNode.AddComponent<CanvasGroup>();
    auto& show = panelNode.AddComponent<engine::Animator>();
    // Shown by default: the page opens on it, and a page shown again starts from the default.
    show.AddState("Shown", 0.22f, PoseOf(1)).from = PoseOf(0, 1, {24, 0});
    show.AddState("Hidden", 0.2f, PoseOf(0, 1, {24, 0}));
    show.AddBool("show", true);
    // One bool drives both directions, and both poses use the same 24-unit shift to the right, so
    // hiding mirrors the entrance. The keyboard gets this animator and can toggle the panel
    // through it.
    show.AddTransition({"Shown", "Hidden", "show", engine::Animator::ConditionMode::IfNot, 0, 0});
    show.AddTransition({"Hidden", "Shown", "show", engine::Animator::ConditionMode::If, 0, 0});
    keyboard.pannelAnimator = &show;

    auto& panel = panelNode.AddComponent<OrgMenuManager>();
    panel.selectedColor = pal::Turquoise;
    panel.de_selectedColor = pal::PanelRaised;
    // Keys at (0, 0) and (1, 1) with zero slopes: the scroll glide starts and ends gently.
    panel._keyboarScrollCurve.keys = {{0, 0, 0, 0}, {1, 1, 0, 0}};
    ctx.services.Provide<OrgPanelLink>(panel);

    Node& tabs = CreateUiNode(scene, "Tabs", &panelNode);
    RectOf(tabs).Place({0.5f, 1}, {536, 44}, {0, -12}, {0.5f, 1});
    panel.saz_button = &Tab(ctx, tabs, "SazTab", icons::Keyboard, "ساز", 0);
    panel.ritm_button = &Tab(ctx, tabs, "RitmTab", icons::Heartbeat, "ریتم", 1);
    panel.acord_button = &Tab(ctx, tabs, "AcordTab", icons::Signal, "آکورد", 2);
    panel.pad_button = &Tab(ctx, tabs, "PadTab", icons::Bolt, "پد", 3);
    panel.saz_button->onClick.AddListener([&panel] { panel.GoToProfiles(); });
    panel.ritm_button->onClick.AddListener([&panel] { panel.GoToRitm(); });
    panel.acord_button->onClick.AddListener([&panel] { panel.GoToAcord(); });
    panel.pad_button->onClick.AddListener([&panel] { panel.GoToPad(); });

    ScrollView& list = CreateScrollView(panelNode, "List", true, engine::Color::Clear());
    RectOf(list.GetNode()).Stretch(6, 8, 6, 66);
    list.horizontal = false;
    list.movementType = ScrollView::MovementType::Elastic;
    auto& grid = list.content->GetNode().AddComponent<ItemGrid>();
    grid.cell = ItemCell;
    grid.spacing = 10;
    grid.padding = 6;
    panel.displayCotainer = list.content;
    engine::Prefab sample = ItemButtonPrefab(ctx);
    // Wraps the template: Build has to run first, because the lookups need the DisplayButtonItem
    // and the "Sign" child it creates. The template is captured by value, so the local may go out
    // of scope.
    panel.displayButtonSample = engine::Prefab("#", [sample](Node& top) {
        sample.Build(top);
        auto& s = top.AddComponent<ItemSign>();
        s.item = top.GetComponent<DisplayButtonItem>();
        s.sign = top.Find("Sign")->GetComponent<Text>();
    });

    // Along the top left: back, coins, the free video and the native ad.
    Button& back = RoundIconButton(hud, "BackButton", icons::Forward, pal::PanelRaised, pal::Ivory, 56);
    // The top row runs from the left: back at 16 to 72, coins from 84, video 246 to 442, TV 452 to
    // 496. It ends above the cards, which start 84 units down.
    RectOf(back.GetNode()).Place({0, 1}, {56, 56}, {16, -16}, {0, 1});
    back.onClick.AddListener([&panel] { panel.GoToBackFromOrg(); });
    BuildCoinPill(ctx, hud, {0, 1}, {84, -22});

    Button& video =
        CreateButton(hud, "FreeVideoButton", "", pal::Saffron, pal::TextOnLight, pal::SmallSize, 22);
    RectOf(video.GetNode()).Place({0, 1}, {196, 44}, {246, -22}, {0, 1});
    Text& videoLabel =
        Line(video.GetNode(), "Label", ctx.Shape("سکه رایگان با ویدیو"), pal::SmallSize, pal::TextOnLight);
    videoLabel.bold = true;
    RectOf(videoLabel.GetNode()).Stretch(10, 0, 40, 0);
    Text& videoSign = Line(video.GetNode(), "Icon", icons::VideoCamera, pal::SmallSize + 2, pal::TextOnLight);
    RectOf(videoSign.GetNode()).Place({1, 0.5f}, {26, 26}, {-12, 0}, {1, 0.5f});
    // Starts hidden; GamePage gets this node as freeVideoButton and can show it from there.
    video.GetNode().SetActive(false);
    Button& tv = RoundIconButton(hud, "TvAdButton", icons::Tv, pal::PanelRaised, pal::Ivory, 44);
    RectOf(tv.GetNode()).Place({0, 1}, {44, 44}, {452, -22}, {0, 1});

    BuildRecorderCard(ctx, hud, panel);
    BuildTempoCard(ctx, hud, panel);

    // Keyboard scroll bar just above the keyboard, on the right: the tuning strip has the left.
    Scrollbar& scroll =
        CreateScrollbar(hud, "KeyboardScrollbar", pal::Panel.WithAlpha(0.85f), pal::Turquoise, false);
    // 720 x 0.45 = 324 is the keyboard's top edge; 13 more puts the bar at 337 to 359, below the
    // instrument panel, whose bottom edge is at 720 - 16 - 332 = 372.
    RectOf(scroll.GetNode()).Place({1, 0}, {520, 22}, {-16, 720 * KeyboardScene::ScreenShare + 13}, {1, 0});
    scroll.SetSize(KeyboardScene::VisibleShare(keyboard));
    // Size and value are set before the listener is attached, so the opening position is not taken
    // for a drag by the player.
    scroll.SetValue(KeyboardScene::ScrollFor(keyboard, KeyboardScene::StartViewKeyId), false);
    scroll.onValueChanged.AddListener([&panel](float) { panel.OnChangeKeycoradScrollbar(); });
    // The change listener above follows the bar as it moves; this one runs when the pointer lets
    // go, so the panel can tell the end of a drag from its steps.
    scroll.GetNode().AddComponent<PointerRelease>().onRelease = [&panel] { panel.OnChangedKeyboardSlider(); };
    panel.keyboardScrollbar = &scroll;
    // The bar spans the keyboard and one view beyond it (its ends show the first and the last
    // key at the screen's edges): the start glides to the scene's opening view, around middle C.
    panel.startScroll = KeyboardScene::ScrollFor(keyboard, KeyboardScene::StartViewKeyId);
    // A song's recorded keyboard scroll glides the way the panel's own start does.
    ctx.services.Get<OrgRecordManager::Seams>().setKeyboardScroll = [&panel](float v) {
        panel.SetKeyboardScroll(v);
    };
    // Set here and not with the rest of RecorderPanel because the bar is created only after
    // BuildRecorderCard has run.
    ctx.services.Get<RecorderPanel>().keyboardScrollbar = &scroll;

    // The page's behaviour and its hints.
    auto& game = page.AddComponent<GamePage>();
    game.display_normalMode = &display;
    game.freeVideoButton = &video.GetNode();
    game.tvAdButton = &tv;
    video.onClick.AddListener([&game] { game.OnTapFreeVideo(); });
    tv.onClick.AddListener([&game] { game.ShowTvAd(); });
    // Falls back to the first rhythm when the key is missing, and to null when the catalogue is
    // empty, so GamePage's two tutorial fields may hold the same rhythm or none.
    auto ritmByKey = [&catalogue](const std::string& key) -> std::shared_ptr<RitmData> {
        for (auto& r : catalogue.ritms)
            if (r->key == key) return r;
        return catalogue.ritms.empty() ? nullptr : catalogue.ritms.front();
    };
    game.firstTutroialRitm = ritmByKey("shesh_o_hasht");
    game.selectRitmTutorial = ritmByKey("bandari");

    Node& swipe = CreateUiNode(scene, "SwipeTutorial", &page);
    RectOf(swipe).Place({0.5f, 0}, {520, 56}, {0, 250}, {0.5f, 0});
    BuildHintPill(ctx, swipe, "چند کلید را پشت سر هم بزن تا صدای ساز را بشنوی");
    // The pill's bottom edge is 250 units up, so -92 puts the hand at about 158, over the keys,
    // which reach up to 324.
    BuildHand(ctx, page, "SwipeHand", HandMotion::LeftToRight, &swipe, {0, -92},
              &swipe); // from its bottom edge
    swipe.SetActive(false);
    game.swipeTutorialObj = &swipe;

    Node& ritmHint = CreateUiNode(scene, "SelectRitmTutorial", &page);
    // Over the chord and pad tabs, which the step does not need, beside the hand on the rhythm tab.
    RectOf(ritmHint).Place({1, 1}, {250, 48}, {-16 - 12 - 260, -14}, {1, 1});
    BuildHintPill(ctx, ritmHint, "یک ریتم انتخاب کن");
    // The tab's pivot is its right edge.
    BuildHand(ctx, page, "RitmTabHand", HandMotion::Tap, &panel.ritm_button->GetNode(), {-37, -26},
              &ritmHint);
    ritmHint.SetActive(false);
    game.selectRitmTutorialObj = &ritmHint;

    Node& itemHint = CreateUiNode(scene, "SelectItemRitmTutorial", &page);
    RectOf(itemHint).Stretch();
    // No target node is given, since no item button exists yet at this point.
    BuildHand(ctx, page, "ItemHand", HandMotion::Tap, nullptr, {1, 0}, &itemHint);
    itemHint.SetActive(false);
    game.selectItemRitmTutorialObj = &itemHint;
    return panel;
}

} // namespace navaz
