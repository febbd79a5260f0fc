/*
 * Builds the windows, loading card, toasts and fade as nodes in code and wires them to the
 * components that run them. BuildScreens makes the managers first, then each window under one
 * root, then the layers above, and hands back pointers to the parts others need; the nodes
 * themselves belong to the scene. The Build helpers share one pattern: make a card, add labels and
 * buttons, and store in the window component the parts it will change later. CollectPages is a
 * separate step that looks pages up by name, so it must run once the page nodes exist.
 */
#include "screens/ScreensScene.h"

#include <functional>

#include "engine/Animator.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "screens/AdPictureView.h"
#include "screens/FText.h"
#include "screens/FadeSystem.h"
#include "screens/InputTextWindow.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/MessageWindow.h"
#include "screens/NewFeaturesWindow.h"
#include "screens/Page.h"
#include "screens/Palette.h"
#include "screens/ScreenKit.h"
#include "screens/SettingWindow.h"
#include "screens/ToastItem.h"
#include "screens/ToastSystem.h"
#include "screens/TutorialManager.h"
#include "screens/UpdateWindow.h"
#include "screens/YesNoWindow.h"
#include "screens/_5StarsWindow.h"

namespace navaz {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
namespace pal = palette;
using namespace kit;

namespace {

// The click handler captures w by reference and still works after this function returns, because w
// names the component on the window's node, not a local object. The button sits under that same
// node. The other windows rely on the same arrangement.
void BuildMessage(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<MessageWindow>(root, "MessageWindow", {620, 270}, card);
    Emblem(*card, "!");
    // The bottom inset of 96 keeps the text above the button, which starts 28 up and is 56 tall,
    // so it ends at 84 and leaves a gap of 12. A taller button needs a larger inset here.
    w.text = &Label(*card, "Text", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter, {0, 0},
                    {1, 1}, {36, 96}, {36, 40});
    ActionButton(*card, "OK", "تایید", Look::Primary, CenterButton, ButtonSizeOf, [&w] { w.OK(); });
}

void BuildYesNo(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<YesNoWindow>(root, "YesNoWindow", {640, 270}, card);
    w.questionCard = card;
    Emblem(*card, "؟");
    w.text = &Label(*card, "Text", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter, {0, 0},
                    {1, 1}, {36, 96}, {36, 40});
    ActionButton(*card, "Yes", "بله", Look::Primary, RightButton, ButtonSizeOf, [&w] { w.Yes(); });
    ActionButton(*card, "No", "خیر", Look::Secondary, LeftButton, ButtonSizeOf, [&w] { w.No(); });

    // The native ad sits under the question in a card of its own.
    Image& ad = CreateImage(w.GetNode(), "NativeAd", pal::PanelRaised, 20);
    ad.shadowSpread = 12;
    // The ad's parts are laid out by hand across its 640 by 150 card: picture on the left, icon on
    // the right, texts between. Moving one of them means changing the insets of the texts too.
    RectOf(ad.GetNode()).Place({0.5f, 0.5f}, {640, 150}, {0, -150});
    w.adRoot = &ad.GetNode();
    Image& icon = CreateImage(ad.GetNode(), "Icon", pal::NightLapis, 14);
    // The pivot is the icon's centre, so 70 in from the right edge with a width of 96 covers 22 to
    // 118. The texts' right inset of 134 therefore leaves 16 beside it.
    RectOf(icon.GetNode()).Place({1, 0.5f}, {96, 96}, {-70, 0}, {0.5f, 0.5f});
    w.iconAdImage = &icon;
    // The picture is drawn by a child inset by 6, so the rounded image behind it shows as a frame.
    // The window keeps both: the frame and the view that holds the pixels.
    Node& iconPixels = CreateUiNode(icon.GetNode().GetScene(), "Pixels", &icon.GetNode());
    RectOf(iconPixels).Stretch(6, 6, 6, 6);
    w.iconAdPixels = &iconPixels.AddComponent<AdPictureView>();
    Image& picture = CreateImage(ad.GetNode(), "Image", pal::NightLapis, 12);
    // Pivoted on its left edge, the picture covers 18 to 194. The texts start at 214, which leaves
    // 20.
    RectOf(picture.GetNode()).Place({0, 0.5f}, {176, 104}, {18, 0}, {0, 0.5f});
    w.horizontalAdImage = &picture;
    Node& picturePixels = CreateUiNode(picture.GetNode().GetScene(), "Pixels", &picture.GetNode());
    RectOf(picturePixels).Stretch(4, 4, 4, 4);
    w.horizontalAdPixels = &picturePixels.AddComponent<AdPictureView>();
    w.titleAdText = &Label(ad.GetNode(), "Headline", "", pal::BodySize + 2, pal::Saffron,
                           TextAnchor::UpperRight, {0, 0}, {1, 1}, {214, 70}, {134, 18});
    // Headline and description share the same left and right insets and are told apart by their
    // top ones, 18 and 56. That gives the size 22 headline 38 units, room for one line before the
    // description begins.
    w.descriptionAdText = &Label(ad.GetNode(), "Description", "", pal::SmallSize, pal::IvoryMuted,
                                 TextAnchor::UpperRight, {0, 0}, {1, 1}, {214, 36}, {134, 56});
    // Marked as an ad, in the corner the Persian eye reaches last.
    Image& tag = CreateImage(ad.GetNode(), "AdTag", pal::NightLapis, 10);
    RectOf(tag.GetNode()).Place({0, 1}, {64, 24}, {16, -14}, {0, 1});
    Text& tagText = CreateText(tag.GetNode(), "Text", Shape("تبلیغ"), 14, pal::IvoryMuted);
    tagText.alignment = TextAnchor::MiddleCenter;
    Button& cta =
        CreateButton(ad.GetNode(), "CallToAction", "", pal::Turquoise, pal::Ivory, pal::SmallSize, 16);
    RectOf(cta.GetNode()).Place({1, 0}, {150, 34}, {-134, 14}, {1, 0});
    // The button is created with an empty caption and may come without a Text, so one is added in
    // that case. The window can then count on a label to write the ad's own wording into.
    w.callToActionAdText = cta.GetNode().GetComponentInChildren<Text>();
    if (!w.callToActionAdText)
        w.callToActionAdText = &CreateText(cta.GetNode(), "Label", "", pal::SmallSize, pal::Ivory);
    cta.onClick.AddListener([&w] { w.OpenAd(); });
    // Switched off only after its parts are built and stored, so a question asked without an ad
    // shows no empty card.
    ad.GetNode().SetActive(false);
}

void BuildInputText(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<InputTextWindow>(root, "InputTextWindow", {660, 340}, card);
    // Both anchors lie on the card's top edge, so the vertical insets are measured from there: the
    // strip runs from 26 to 90 below the edge, 64 tall. The negative bottom inset is what carries
    // it downwards. The other window titles are placed the same way.
    Text& title = Label(*card, "Title", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter, {0, 1},
                        {1, 1}, {36, -90}, {36, 26});
    w.title = &title.GetNode().AddComponent<FText>();
    InputField& field = CreateInputField(*card, "Input", "", pal::BodySize + 2, pal::NightLapis, pal::Ivory);
    RectOf(field.GetNode()).Place({0.5f, 0.5f}, {540, 60}, {0, 10});
    w.inputName = &field;
    // The field's own placeholder shows the current value, shaped.
    if (Text* ph = field.placeholder) w.placeHolder = &ph->GetNode().AddComponent<FText>();
    // Anchored to the card's middle line, this strip runs from 48 to 70 below it. The field covers
    // 40 above to 20 below, so the hint sits 28 under it.
    Text& hint = Label(*card, "CurrentValue", "", pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight,
                       {0, 0.5f}, {1, 0.5f}, {60, -70}, {60, 48});
    w.placeHolder2 = &hint.GetNode().AddComponent<FText>();
    field.onValueChanged.AddListener([&w](const std::string&) { w.OnChangeValue(); });
    w.okButton =
        &ActionButton(*card, "OK", "تایید", Look::Primary, RightButton, ButtonSizeOf, [&w] { w.Ok(); });
    ActionButton(*card, "Cancel", "انصراف", Look::Secondary, LeftButton, ButtonSizeOf, [&w] { w.Cancel(); });
}

// A switch: a dark track with its knob at rest, and a saffron "on" face with the knob moved over.
Toggle& Switch(Node& parent, const std::string& name) {
    // The corner radius of 19 is half the 38 height that SettingRow gives the track, which makes
    // its ends round. Change the two together.
    Image& track = CreateImage(parent, name, pal::NightLapis, 19);
    Toggle& t = track.GetNode().AddComponent<Toggle>();
    // The track is the one part left open to touches; the knobs and the "on" face have theirs
    // turned off, so a tap anywhere on the switch reaches the toggle through it.
    t.targetGraphic = &track;
    Image& rest = CreateImage(track.GetNode(), "Knob", pal::IvoryMuted, 14);
    RectOf(rest.GetNode()).Place({1, 0.5f}, {28, 28}, {-5, 0}, {1, 0.5f});
    rest.raycastTarget = false;
    // Created after the resting knob and stretched over the whole track, this opaque face covers
    // that knob when shown. The toggle shows and hides just this node, and the moved knob goes
    // with it as its child. On is to the left, following the right-to-left layout.
    Image& on = CreateImage(track.GetNode(), "On", pal::Saffron, 19);
    RectOf(on.GetNode()).Stretch();
    on.raycastTarget = false;
    Image& knob = CreateImage(on.GetNode(), "Knob", pal::Ivory, 14);
    // The inset of 5 matches the gap above and below: a 28 knob in a 38 track leaves 10, or 5 on
    // each side.
    RectOf(knob.GetNode()).Place({0, 0.5f}, {28, 28}, {5, 0}, {0, 0.5f});
    knob.raycastTarget = false;
    t.graphic = &on;
    return t;
}

// y is the row's centre measured up from the card's middle. The label's top inset is counted
// downwards, hence the minus: y = 190 gives a bottom of 166 and a top inset of -214, a strip 48
// tall centred on 190. The switch ends at 64 + 76 = 140, so the label starts at 150.
Toggle& SettingRow(Node& card, const std::string& name, const std::string& raw, float y) {
    Label(card, name + "Label", raw, pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleRight, {0, 0.5f},
          {1, 0.5f}, {150, y - 24}, {48, -y - 24});
    Toggle& t = Switch(card, name);
    RectOf(t.GetNode()).Place({0, 0.5f}, {76, 38}, {64, y}, {0, 0.5f});
    return t;
}

// A setting with a value that a tap moves on: the label on the right, the value on a button.
Text& ChoiceRow(Node& card, const std::string& name, const std::string& raw, float y,
                std::function<void()> tap) {
    // The same strip arithmetic as in SettingRow, with a wider left inset: the button ends at 48 +
    // 230 = 278 and the label starts at 290.
    Label(card, name + "Label", raw, pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleRight, {0, 0.5f},
          {1, 0.5f}, {290, y - 24}, {48, -y - 24});
    // The caption is a space rather than an empty string because the label is fetched by name
    // below and used without a null check.
    Button& b = CreateButton(card, name, " ", pal::PanelRaised, pal::Ivory, pal::BodySize, 19);
    static_cast<Image*>(b.targetGraphic)->outline = 2;
    RectOf(b.GetNode()).Place({0, 0.5f}, {230, 40}, {48, y}, {0, 0.5f});
    b.onClick.AddListener(std::move(tap));
    Text& value = *b.GetNode().Find("Label")->GetComponent<Text>();
    // The value changes at run time, so its text is allowed to shrink to stay within the 230 wide
    // button.
    value.bestFit = true;
    return value;
}

void BuildSettings(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<SettingWindow>(root, "SettingWindow", {640, 640}, card);
    Label(*card, "Title", "تنظیمات", pal::TitleSize - 4, pal::Saffron, TextAnchor::MiddleCenter, {0, 1},
          {1, 1}, {36, -80}, {36, 20});
    w.intro_app_music_toggle = &SettingRow(*card, "IntroMusic", "موسیقی ابتدای برنامه", 190);
    w.key_effect_toggle = &SettingRow(*card, "KeyEffect", "افکت صدای کلیدها", 125);
    w.noteNamesToggle = &SettingRow(*card, "NoteNames", "نام نت‌ها روی کلیدها", 60);
    w.keyLettersToggle =
        &SettingRow(*card, "KeyLetters", "حروف صفحه‌کلید روی کلیدها", -5);
    w.midiSourceText = &ChoiceRow(*card, "MidiSource", "کیبورد MIDI", -75, [&w] { w.OnTapMidiSource(); });
    // Fitted between two rows: it runs from 103 to 133 below the middle, while the button above
    // ends at 95 and the one below starts at 150. Moving either choice row means moving this too.
    w.midiStatusText = &Label(*card, "MidiStatus", "", pal::SmallSize, pal::IvoryMuted,
                              TextAnchor::MiddleRight, {0, 0.5f}, {1, 0.5f}, {48, -75 - 58}, {48, 75 + 28});
    w.velocityText = &ChoiceRow(*card, "MidiVelocity", "حساسیت به ضرب", -170, [&w] { w.OnTapVelocity(); });
    w.intro_app_music_toggle->onValueChanged.AddListener([&w](bool) { w.OnChange_intro_app_music_toggle(); });
    w.key_effect_toggle->onValueChanged.AddListener([&w](bool) { w.OnChange_key_effect_toggle(); });
    w.noteNamesToggle->onValueChanged.AddListener([&w](bool) { w.OnChangeNoteNames(); });
    w.keyLettersToggle->onValueChanged.AddListener([&w](bool) { w.OnChangeKeyLetters(); });
    ActionButton(*card, "Close", "بستن", Look::Primary, CenterButton, ButtonSizeOf, [&w] { w.Close(); });
    // The version, where a player asked for it by a helper or a bug report looks first: in the
    // foot's right corner, since its left one holds the tuning window's button.
    w.versionText = &Label(*card, "Version", "", pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight,
                           {1, 0}, {1, 0});
    // Label got both anchors on one corner, where its insets of 24 would leave a negative width,
    // so Place must follow to give a real rectangle. It ends 36 from the right edge and starts 424
    // from the left, just past the centred Close button, which ends at 420. Offset 28 and height
    // 56 match that button, so the two line up.
    RectOf(w.versionText->GetNode()).Place({1, 0}, {180, 56}, {-36, 28}, {1, 0});
}

void BuildUpdate(Node& root, const ScreensSceneOptions& options) {
    Node* card = nullptr;
    auto& w = MakeWindow<UpdateWindow>(root, "UpdateWindow", {640, 320}, card);
    Label(*card, "Title", "نسخه تازه", pal::TitleSize - 4, pal::Saffron, TextAnchor::MiddleCenter, {0, 1},
          {1, 1}, {36, -80}, {36, 20});
    // Top inset 84 clears the title, whose strip ends at 80, and bottom inset 96 clears the
    // buttons. Of the card's 320 this leaves 140 for the text, which the window fills in.
    w.descText = &Label(*card, "Text", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter, {0, 0},
                        {1, 1}, {36, 96}, {36, 84});
    w.cafebazzarLink = options.cafebazzarLink;
    w.myketLink = options.myketLink;
    w.iranappsLink = options.iranappsLink;
    ActionButton(*card, "Update", "به‌روزرسانی", Look::Primary, RightButton, ButtonSizeOf,
                 [&w] { w.UpdateAct(); });
    ActionButton(*card, "Later", "بعداً", Look::Secondary, LeftButton, ButtonSizeOf, [&w] { w.Close(); });
}

void BuildNewFeatures(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<NewFeaturesWindow>(root, "NewFeaturesWindow", {660, 400}, card);
    Label(*card, "Title", "امکانات تازه", pal::TitleSize - 4, pal::Saffron, TextAnchor::MiddleCenter, {0, 1},
          {1, 1}, {36, -80}, {36, 20});
    // The insets leave 204 of the card's 400 for the three lines. They are passed as one string,
    // so a longer list needs a taller card, not another label.
    Label(*card, "Text",
          "آهنگ‌های خود را ضبط کنید و برای دیگران بفرستید.\n"
          "ریتم و آکورد را زیر نواختن خود پخش کنید.\n"
          "در چالش روزانه امتیاز و سکه بگیرید.",
          pal::BodySize, pal::Ivory, TextAnchor::MiddleRight, {0, 0}, {1, 1}, {48, 100}, {48, 96});
    ActionButton(*card, "OK", "متوجه شدم", Look::Primary, CenterButton, ButtonSizeOf, [&w] { w.Close(); });
}

void BuildRating(Node& root) {
    Node* card = nullptr;
    auto& w = MakeWindow<_5StarsWindow>(root, "5StarsWindow", {640, 320}, card);
    Label(*card, "Text", "از نواز راضی هستید؟ با پنج ستاره به ما انرژی بدهید.", pal::BodySize + 2, pal::Ivory,
          TextAnchor::MiddleCenter, {0, 0}, {1, 1}, {36, 100}, {36, 36});
    ActionButton(*card, "Yes", "امتیاز می‌دهم", Look::Primary, RightButton, ButtonSizeOf,
                 [&w] { w.Yes(); });
    ActionButton(*card, "No", "بعداً", Look::Secondary, LeftButton, ButtonSizeOf, [&w] { w.No(); });
}

// A toast's rectangle is one slot of the stack (55 tall) and the pill sits inside it, so a
// leaving toast frees exactly one slot and the others move up by one.
engine::Prefab ToastPrefab() {
    // The builder captures nothing, so it can be kept in the prefab and run long after this
    // function has returned.
    return engine::Prefab("Toast", [](Node& top) {
        RectTransform& r = RectOf(top);
        r.Place({0.5f, 1}, {560, ToastSystem::Spacing}, {}, {0.5f, 1});
        top.AddComponent<CanvasGroup>();
        Image& pill = CreateImage(top, "Pill", pal::PanelRaised, 23);
        pill.shadowSpread = 10;
        // Neither the pill nor its mark takes touches, so a toast does not block the controls
        // beneath it.
        pill.raycastTarget = false;
        // Centred in its slot of 55, the 46 tall pill keeps 4.5 free above and below, which puts 9
        // between neighbouring pills.
        RectOf(pill.GetNode()).Place({0.5f, 0.5f}, {560, 46});
        Image& mark = CreateImage(pill.GetNode(), "Mark", pal::Saffron, 4);
        RectOf(mark.GetNode()).Place({1, 0.5f}, {8, 8}, {-22, 0});
        mark.raycastTarget = false;
        Text& t = CreateText(pill.GetNode(), "Text", "", pal::BodySize, pal::Ivory);
        // The right inset is larger than the left to keep the text clear of the saffron mark near
        // that edge.
        RectOf(t.GetNode()).Stretch(28, 0, 40, 0);
        auto& item = top.AddComponent<ToastItem>();
        item.textUi = &t;
    });
}

void BuildLoading(Node& node, ScreensScene& out) {
    node.AddComponent<CanvasGroup>();
    Image& dim = CreateImage(node, "Backdrop", pal::LoadingDim);
    RectOf(dim.GetNode()).Stretch();
    Image& card = CreateImage(node, "Card", pal::Panel, 22);
    card.shadowSpread = 18;
    RectOf(card.GetNode()).Place({0.5f, 0.5f}, {440, 150});
    Label(card.GetNode(), "Text", "در حال بارگذاری…", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter,
          {0, 0.5f}, {1, 1}, {24, 0}, {24, 20});
    Image& track = CreateImage(card.GetNode(), "Track", pal::NightLapis, 3);
    RectOf(track.GetNode()).Place({0.5f, 0.5f}, {360, 6}, {0, -26});
    Image& fill = CreateImage(track.GetNode(), "Fill", pal::Saffron, 3);
    RectTransform& fr = RectOf(fill.GetNode());
    // Anchors at the track's corners and a zero size delta make the fill exactly as large as the
    // track. With the pivot on the right edge, scaling it to half its width would cover the right
    // 180 of 360.
    fr.anchorMin = {0, 0};
    fr.anchorMax = {1, 1};
    // Grows from the right, the way Persian reads (as the video's bar does).
    fr.pivot = {1, 0.5f};
    fr.sizeDelta = {0, 0};
    auto& anim = node.AddComponent<engine::Animator>();
    // The card must keep fading while the game's time is slowed or stopped during a load.
    anim.useUnscaledTime = true;
    anim.AddState("Hidden", 0.2f, PoseOf(0, 1));
    anim.AddState("Shown", 0.2f, PoseOf(1, 1));
    // This one flag drives both directions: setting it leads from Hidden to Shown, clearing it
    // leads back. It starts false, so nothing pulls the card out of Hidden until a load asks for
    // it.
    anim.AddBool("show", false);
    anim.AddTransition({"Hidden", "Shown", "show", engine::Animator::ConditionMode::If, 0, 0});
    anim.AddTransition({"Shown", "Hidden", "show", engine::Animator::ConditionMode::IfNot, 0, 0});
    anim.Play("Hidden", 1); // hidden from the start, not fading out
    auto& loading = node.AddComponent<LoadingSystem>();
    loading._animator = &anim;
    loading.progressTransform = &fill.GetNode();
    out.loading = &loading;
}

// Searches depth first, starting with the given node itself, and returns null when nothing
// matches. With duplicate names the first match in child order wins, and a deep match under an
// early child beats a direct child further on, so the names looked up here should be unique under
// the root.
Node* FindByName(Node& from, const std::string& name) {
    if (from.Name() == name) return &from;
    for (int i = 0; i < from.ChildCount(); ++i)
        if (Node* n = FindByName(*from.GetChild(i), name)) return n;
    return nullptr;
}

} // namespace

// Does nothing to a page that already has an animator, so calling it twice is harmless and a
// page's own motion survives. Such a page must provide the "Show" and "Hide" states itself, since
// Page plays them by name.
void AddPageMotion(Node& page) {
    if (page.GetComponent<engine::Animator>()) return;
    if (!page.GetComponent<CanvasGroup>()) page.AddComponent<CanvasGroup>();
    auto& a = page.AddComponent<engine::Animator>();
    // A page rises into place from 12 units below while fading in, and on leaving carries on to 12
    // above, so the movement keeps one direction.
    a.AddState("Show", 0.25f, PoseOf(1, 1)).from = PoseOf(0, 1, {0, -12});
    a.AddState("Hide", 0.25f, PoseOf(0, 1, {0, 12}));
}

ScreensScene BuildScreens(engine::Scene& scene, const ScreensSceneOptions& options) {
    ScreensScene out;
    Node& managers = scene.CreateNode("ScreensManagers");
    out.menu = &managers.AddComponent<MenuManager>();
    auto& tutorials = managers.AddComponent<TutorialManager>();
    tutorials.items = {{"first_Menu", false, 0},
                       {"first_Game_music", false, 5},
                       {"Game_firstTouch", false, 5},
                       {"Game_selectRitm", false, 5}};

    // A caller can supply the node the windows go under. Otherwise they get a canvas of their own,
    // of order 100, which is below the orders used for the layers further down.
    Node* rootNode = options.windowsRoot;
    if (!rootNode) {
        Canvas& windows = CreateCanvas(scene, "WindowsCanvas", 100);
        rootNode = &CreateUiNode(scene, "windowsRoot", &windows.GetNode());
        RectOf(*rootNode).Stretch();
    }
    Node& root = *rootNode;
    out.windowsRoot = &root;
    out.menu->windowsRoot = &root;
    BuildMessage(root);
    BuildYesNo(root);
    BuildInputText(root);
    BuildSettings(root);
    BuildUpdate(root, options);
    BuildNewFeatures(root);
    BuildRating(root);

    // Loading under the toasts (a toast may explain a load), the fade over everything.
    auto layer = [&](const char* name, int order) -> Node& {
        // Under a shared overlay the order number is ignored and the layers are plain siblings,
        // stacked by creation: loading, toasts, fade. The calls below must therefore stay in that
        // sequence. Without an overlay each layer is a canvas of its own and the numbers 150, 200
        // and 300 decide.
        if (options.overlay) {
            Node& n = CreateUiNode(scene, name, options.overlay);
            RectOf(n).Stretch();
            return n;
        }
        return CreateCanvas(scene, std::string(name) + "Canvas", order).GetNode();
    };
    BuildLoading(layer("Loading", 150), out);

    Node& stack = CreateUiNode(scene, "Toasts", &layer("ToastLayer", 200));
    // The stack hangs from the top centre, 28 below the edge, and is as wide and tall as one toast
    // slot.
    RectOf(stack).Place({0.5f, 1}, {560, ToastSystem::Spacing}, {0, -28}, {0.5f, 1});
    auto& ts = stack.AddComponent<ToastSystem>();
    ts.sample = ToastPrefab();
    out.toasts = &ts;

    Node& fadeLayer = layer("Fade", 300);
    // The fade image covers the whole screen above everything else, so it starts fully
    // transparent; the fade component is given it to change from there.
    Image& black = CreateImage(fadeLayer, "FadeImage", engine::Color::Clear());
    RectOf(black.GetNode()).Stretch();
    auto& fade = fadeLayer.AddComponent<FadeSystem>();
    fade._image = &black;
    out.fade = &fade;
    return out;
}

// Clears the list first, so a second call rebuilds it instead of adding duplicates. Pages are
// stored in the order of the names, and one that is not found is skipped, which shifts the rest:
// without "Online", "GamePlayerPage" lands at index 3 instead of 4. Positions are therefore no
// substitute for names.
void CollectPages(engine::Scene& scene, MenuManager& menu, Node* pagesRoot) {
    menu.pages.clear();
    for (const char* name : {"EnterPage", "MainMenu", "Game", "Online", "GamePlayerPage"}) {
        Node* node = FindByName(pagesRoot ? *pagesRoot : scene.Root(), name);
        if (!node) continue;
        Page* page = node->GetComponent<Page>();
        if (!page) {
            // The motion has to be added before the Page. Page::OnCreate looks for the animator to
            // hook the end of "Hide"; finding none, it would hook nothing, and a page hidden later
            // would play its exit but never be deactivated.
            AddPageMotion(*node);
            page = &node->AddComponent<Page>();
        }
        menu.pages.push_back(page);
    }
}

} // namespace navaz
