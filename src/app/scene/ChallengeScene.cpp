/*
 * Builds the challenge's windows, heads-up display, level page, menu tile and timing calibration,
 * and wires them to one DoveraziveRirManager. BuildChallenge is the way in: it creates the manager
 * first, and the builders then store their nodes, texts and animators in it or in the window and
 * display components. It extends pages and windows that already exist, so the player page, main
 * menu and settings window have to be built earlier. At run time the animators carry the state,
 * and StateShows and FollowsInteractable turn it into what is visible and touchable. Button
 * handlers hold plain references to the manager and components, which must outlive the buttons.
 */
#include "app/scene/ChallengeScene.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "app/scene/AppScene.h"
#include "app/scene/Backdrop.h"
#include "app/scene/Icons.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "challenge/ChallengeTexts.h"
#include "challenge/DoveraziveRirManager.h"
#include "challenge/DoveraziveRir_FindingWindow.h"
#include "challenge/TimingCalibration.h"
#include "challenge/TimingCalibrationWindow.h"
#include "challenge/UIDoveraziveRir_ButtonSlot.h"
#include "challenge/UIInGameDoveraziveRir.h"
#include "challenge/UISearchingLifeCount.h"
#include "challenge/UI_LevelButton.h"
#include "challenge/UI_LevelSelect.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/KeyboardTouchManager.h"
#include "instrument/MidiKeyboard.h"
#include "instrument/OrgManager.h"
#include "persistence/ValueResources.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/audio/AudioClip.h"
#include "recording/OrgRecordManager.h"
#include "screens/MenuManager.h"
#include "screens/Page.h"
#include "screens/Palette.h"
#include "screens/ScreenKit.h"
#include "screens/ScreensScene.h"

namespace navaz {

// Reads the animator's state by name once a frame, so a misspelt name in `shows` raises no error;
// its node just stays hidden. A state that no entry names hides all listed nodes, which is how
// "Run" clears both the count and the result.
void StateShows::LateUpdate() {
    if (!animator) return;
    const std::string& state = animator->CurrentState();
    // A node listed under several states shows in any of them.
    for (auto& [name, node] : shows) {
        // Each entry looks through the whole list for its node. If it compared only its own state,
        // a node listed under A and B would be switched on by A's entry and off again by B's.
        if (!node) continue;
        bool shown = false;
        for (auto& [other, same] : shows)
            if (same == node && other == state) shown = true;
        // SetActive is called only on a change, so a node that keeps its state is left alone.
        if (node->ActiveSelf() != shown) node->SetActive(shown);
    }
}

// Copies the leader's interactable flag to the groups every frame. While it is off, or there is no
// leader, the groups are drawn at half strength and stop blocking touches.
void FollowsInteractable::LateUpdate() {
    const bool on = leader && leader->interactable;
    for (engine::ui::CanvasGroup* g : groups) {
        g->blocksRaycasts = on;
        g->alpha = on ? 1.f : 0.5f;
    }
}

void BackToMenu::Update() {
    // The order matters: ClaimBackKey comes last and is reached only when the key is down, this
    // page is current, no window is open and no video is showing. Asked earlier, the page could
    // claim a key press that it then does not use.
    if (!GetInput().BackKeyDown() || !MenuManager::IsCurrentPage(GetNode()) || MenuManager::IsOpenWindow() ||
        AdsBridge::IsShowingVideo() || !MenuManager::ClaimBackKey(GetTime().frameCount))
        return;
    MenuManager::StaticOpenPage("MainMenu");
}

namespace {

using engine::Node;
using engine::Vector2;
using namespace engine::ui;
namespace pal = palette;
using kit::MakeWindow;
using kit::PoseOf;
namespace texts = challenge_texts;

// Two beamed notes; the icon font's music sign is not in the font that draws it here.
constexpr const char* MusicSign = "\u266B";

Text& Label(AppContext& ctx, Node& parent, const std::string& name, const std::string& raw, float size,
            engine::Color color, TextAnchor align, Vector2 anchor, Vector2 box, Vector2 offset = {},
            bool bold = false) {
    // `raw` is plain text and is shaped here, so text that is already shaped must not be passed
    // in. With wrapping off, a long text stays on one line whatever the width of its box.
    Text& t = CreateText(parent, name, ctx.Shape(raw), size, color);
    t.alignment = align;
    t.bold = bold;
    t.wrap = false;
    RectOf(t.GetNode()).Place(anchor, box, offset);
    return t;
}

// An icon of the icon font (display text as it stands).
Text& Icon(Node& parent, const std::string& name, const char* icon, float size, engine::Color color) {
    // The text is not shaped and the node is not placed: the caller has to Place or Stretch it.
    Text& t = CreateText(parent, name, icon, size, color);
    t.alignment = TextAnchor::MiddleCenter;
    t.wrap = false;
    return t;
}

// A saffron disc over the card's top edge with the window's sign.
void Emblem(Node& card, const char* icon) {
    // A corner radius of 32 on a side of 64 makes the square a disc. Its centre lies on the card's
    // top edge, so 32 units stand out above the card.
    Image& disc = CreateImage(card, "Emblem", pal::Saffron, 32);
    disc.shadowSpread = 8;
    disc.raycastTarget = false;
    RectOf(disc.GetNode()).Place({0.5f, 1}, {64, 64}, {0, 0}, {0.5f, 0.5f});
    Icon(disc.GetNode(), "Sign", icon, 28, pal::TextOnLight);
    RectOf(*disc.GetNode().Find("Sign")).Stretch();
}

Button& ActionButton(AppContext& ctx, Node& parent, const std::string& name, const std::string& raw,
                     bool primary, Vector2 anchor, Vector2 size, Vector2 offset,
                     std::function<void()> onClick) {
    // Half the height as corner radius gives round ends: a button 56 high gets 28.
    Button& b = CreateButton(parent, name, ctx.Shape(raw), primary ? pal::Saffron : pal::Turquoise,
                             primary ? pal::TextOnLight : pal::Ivory, pal::ButtonSize, size.y / 2);
    // The unchecked cast relies on CreateButton making an Image the button's target graphic.
    if (!primary) static_cast<Image*>(b.targetGraphic)->outline = 2;
    // The vertical pivot follows the anchor, so the offset is measured from edge to edge. A button
    // anchored at the bottom with offset 28 has its lower edge 28 units above the card's, whatever
    // its height.
    RectOf(b.GetNode()).Place(anchor, size, offset, {0.5f, anchor.y});
    if (Node* label = b.GetNode().Find("Label")) label->GetComponent<Text>()->bold = primary;
    b.onClick.AddListener(std::move(onClick));
    return b;
}

// A star as an outline with a filled one over it; the filled one is returned.
Node& Star(Node& parent, const std::string& name, float size, Vector2 anchor, Vector2 offset) {
    // Both signs fill the same box, so they lie exactly over each other. Callers animate or hide
    // the returned fill, and the outline stays to mark a star not yet won.
    Node& star = CreateUiNode(parent.GetScene(), name, &parent);
    RectOf(star).Place(anchor, {size + 8, size + 8}, offset);
    Text& empty = Icon(star, "Outline", icons::StarEmpty, size, pal::IvoryMuted.WithAlpha(0.7f));
    RectOf(empty.GetNode()).Stretch();
    Text& full = Icon(star, "Fill", icons::Star, size, pal::Saffron);
    full.shadowColor = {0, 0, 0, 0.35f};
    RectOf(full.GetNode()).Stretch();
    return full.GetNode();
}

// A ring: a turquoise disc with a disc of the card's colour over its middle.
Image& Ring(Node& parent, const std::string& name, float size, float width, engine::Color inner,
            Vector2 offset) {
    Image& outer = CreateImage(parent, name, pal::Turquoise, size / 2);
    RectOf(outer.GetNode()).Place({0.5f, 0.5f}, {size, size}, offset);
    // The hole loses the ring's width on both sides: size 150 and width 14 leave a disc of 122
    // with radius 61. BuildCalibration finds this node by the name "Hole", so the name has to
    // stay.
    Image& hole = CreateImage(outer.GetNode(), "Hole", inner, size / 2 - width);
    RectOf(hole.GetNode()).Place({0.5f, 0.5f}, {size - 2 * width, size - 2 * width});
    return outer;
}

// ---------------------------------------------------------------------------------------------
// The searching window

void BuildFindingWindow(AppContext& ctx, DoveraziveRirManager& manager) {
    // MakeWindow sets `card` to the node that the window's content goes into. The window has two
    // faces on that card, one for the search and one for the song found, while the emblem and the
    // lives lie outside both and stay visible.
    Node* card = nullptr;
    auto& w = MakeWindow<DoveraziveRir_FindingWindow>(*ctx.windows, "DoveraziveRir_FindingWindow", {660, 430},
                                                      card);
    Emblem(*card, MusicSign);
    manager.DoveraziveRir_FindingWindow = &w;

    Node& faces = CreateUiNode(ctx.scene, "Faces", card);
    RectOf(faces).Stretch();
    // This animator sits on the parent of both faces, so it moves whichever one is showing. The
    // manager gets it as pageAnimator, and the StateShows below reads the same state to choose the
    // face.
    auto& faceAnim = faces.AddComponent<engine::Animator>();
    faceAnim.AddState("Searching", 0.2f, PoseOf(1));
    faceAnim.AddState("Found", 0.35f, PoseOf(1)).from = PoseOf(0, 0.96f);
    manager.pageAnimator = &faceAnim;

    Node& searching = CreateUiNode(ctx.scene, "Searching", &faces);
    RectOf(searching).Stretch();
    Label(ctx, searching, "Title", texts::searching, 28, pal::Saffron, TextAnchor::MiddleCenter, {0.5f, 1},
          {560, 44}, {0, -70}, true);
    // Ten dots in a ring; a bright one runs round it while the search goes on.
    Node& spinner = CreateUiNode(ctx.scene, "Spinner", &searching);
    RectOf(spinner).Place({0.5f, 0.5f}, {140, 140}, {0, 22});
    for (int i = 0; i < 10; ++i) {
        // Sine for x and cosine for y start the ring at the top and run clockwise: dot 1 is at (0,
        // 54), dot 2, 36 degrees on, at about (31.7, 43.7). spinnerDots keeps this order, so
        // stepping through it runs round the ring.
        const float a = 2 * 3.14159265f * static_cast<float>(i) / 10;
        Image& dot = CreateImage(spinner, "Dot " + std::to_string(i + 1), pal::Turquoise, 8);
        dot.raycastTarget = false;
        RectOf(dot.GetNode()).Place({0.5f, 0.5f}, {16, 16}, {54 * std::sin(a), 54 * std::cos(a)});
        w.spinnerDots.push_back(&dot);
    }
    Text& note = Icon(spinner, "Note", MusicSign, 40, pal::Saffron);
    RectOf(note.GetNode()).Stretch();
    Label(ctx, searching, "Hint", texts::searchingHint, pal::BodySize, pal::IvoryMuted,
          TextAnchor::MiddleCenter, {0.5f, 0.5f}, {580, 32}, {0, -76});

    Node& found = CreateUiNode(ctx.scene, "Found", &faces);
    RectOf(found).Stretch();
    // StateShows first acts in a LateUpdate; hiding this face now keeps the two from lying over
    // each other until then.
    found.SetActive(false);
    Label(ctx, found, "Heading", texts::found, pal::BodySize, pal::Turquoise, TextAnchor::MiddleCenter,
          {0.5f, 1}, {560, 32}, {0, -62}, true);
    Image& disc = CreateImage(found, "Avatar", pal::Turquoise, 52);
    disc.shadowSpread = 10;
    disc.raycastTarget = false;
    RectOf(disc.GetNode()).Place({0.5f, 0.5f}, {104, 104}, {232, 24});
    Text& letter = Icon(disc.GetNode(), "Letter", "", 50, pal::Ivory);
    letter.bold = true;
    RectOf(letter.GetNode()).Stretch();
    w.UI_Avatar = &disc.GetNode();
    w.avatarDisc = &disc;
    w.avatarLetter = &letter;
    Text& title = Label(ctx, found, "MusicTitle", "", 30, pal::Ivory, TextAnchor::MiddleRight, {0.5f, 0.5f},
                        {400, 46}, {-50, 52}, true);
    // Titles differ in length, so the text may shrink from 30 down to 18 to fit its box. The
    // nickname below does the same from 22 to 14.
    title.bestFit = true;
    title.minFontSize = 18;
    w.musicTitle = &title;
    Label(ctx, found, "PlayedBy", texts::playedBy, pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight,
          {0.5f, 0.5f}, {400, 24}, {-50, 10});
    Text& nick = Label(ctx, found, "Nickname", "", 22, pal::Ivory, TextAnchor::MiddleRight, {0.5f, 0.5f},
                       {400, 34}, {-50, -18});
    nick.bestFit = true;
    nick.minFontSize = 14;
    w.nickname = &nick;
    Label(ctx, found, "GetReady", texts::getReady, 26, pal::Saffron, TextAnchor::MiddleCenter, {0.5f, 0.5f},
          {560, 40}, {0, -86}, true);

    // The lives, under both faces: the one spent shows as soon as the song is found.
    Node& lives = CreateUiNode(ctx.scene, "Lives", card);
    RectOf(lives).Place({1, 0}, {190, 40}, {-30, 36}, {1, 0});
    Icon(lives, "Icon", MusicSign, 22, pal::Saffron);
    RectOf(*lives.Find("Icon")).Place({1, 0.5f}, {30, 30}, {0, 0}, {1, 0.5f});
    Label(ctx, lives, "Label", texts::lives, pal::SmallSize, pal::IvoryMuted, TextAnchor::MiddleRight,
          {1, 0.5f}, {70, 30}, {-70, 0});
    // The text is a stand-by value until the counter component below writes the real number of
    // lives.
    Text& count = CreateText(lives, "Count", "3/3", 22, pal::Ivory);
    count.bold = true;
    count.alignment = TextAnchor::MiddleLeft;
    RectOf(count.GetNode()).Place({0, 0.5f}, {70, 30}, {35, 0});
    auto& counter = lives.AddComponent<UISearchingLifeCount>();
    counter.text = &count;
    w.lifeCount = &counter;

    Button& cancel = ActionButton(ctx, *card, "CancelButton", texts::cancel, false, {0.5f, 0}, {200, 56},
                                  {0, 28}, [&manager] { manager.CancelSearching(); });
    w.cancelButton = &cancel;

    // StateShows sits on `faces`, which it never hides itself. On one of the nodes it switches
    // off, it would go off with that node.
    auto& shows = faces.AddComponent<StateShows>();
    shows.animator = &faceAnim;
    // The cancel button hangs on the card, not on the searching face, so it needs an entry of its
    // own to vanish once a song is found. From then on the search can't be cancelled here.
    shows.shows = {{"Searching", &searching}, {"Found", &found}, {"Searching", &cancel.GetNode()}};
}

// ---------------------------------------------------------------------------------------------
// The heads-up display, the count before the song and the result, over the player page

engine::Animator& PopAnimator(Node& node, const char* trigger, float scale) {
    // Setting `trigger` makes the node jump to `scale` and settle back to its normal size over
    // 0.25. Pop ends in the same pose as Idle, so it needs no state after it.
    auto& a = node.AddComponent<engine::Animator>();
    a.AddState("Idle", 0, PoseOf(1));
    a.AddState("Pop", 0.25f, PoseOf(1)).from = PoseOf(1, scale);
    a.AddTransition({"", "Pop", trigger, engine::Animator::ConditionMode::If});
    return a;
}

void BuildStarsAndBar(AppContext& ctx, Node& bar, UIInGameDoveraziveRir& hud, DoveraziveRirManager& manager) {
    (void)ctx;
    Node& stars = CreateUiNode(ctx.scene, "Stars", &bar);
    RectOf(stars).Place({0.5f, 0.5f}, {156, 52}, {-180, 2});
    // The manager keeps the node of the whole group, not of one star, as the point where collected
    // stars arrive.
    manager.uiStartCollectPoint = &stars;
    // The first star won is the one on the right, where a Persian reader starts.
    for (int i = 0; i < 3; ++i) {
        // The x offsets are 50, 0 and -50, so index 0 of starsAnim is the star on the right. The
        // display must fill them in index order.
        Node& fill = Star(stars, "Star " + std::to_string(i + 1), 34, {0.5f, 0.5f}, {50.f - 50.f * i, 0});
        auto& a = fill.AddComponent<engine::Animator>();
        a.AddBool("fill", false);
        // The animator is on the filled sign alone: at pose 0 it is invisible and the outline
        // under it still shows.
        a.AddState("Empty", 0, PoseOf(0));
        a.AddState("Filled", 0.3f, PoseOf(1)).from = PoseOf(0, 1.7f);
        // No transition leads back from Filled, so clearing `fill` alone leaves a won star lit.
        a.AddTransition({"Empty", "Filled", "fill", engine::Animator::ConditionMode::If});
        hud.starsAnim.push_back(&a);
    }
    // The bar towards the next star fills from the right, towards the stars.
    Image& track = CreateImage(bar, "ScoreBar", pal::NightLapis, 6);
    track.raycastTarget = false;
    RectOf(track.GetNode()).Place({0.5f, 0.5f}, {300, 12}, {70, 2});
    Image& fill = CreateImage(track.GetNode(), "Fill", pal::Saffron, 6);
    RectOf(fill.GetNode()).Stretch();
    // A filled image shows a share of its full width instead of being resized: a fillAmount of
    // 0.25 lights 75 of the 300 units, at the right end. It starts at 0 because nothing is won
    // yet.
    fill.type = Image::Type::Filled;
    fill.fillMethod = Image::FillMethod::Horizontal;
    fill.fillOrigin = Image::FillOrigin::Right;
    fill.fillAmount = 0;
    fill.raycastTarget = false;
    hud.fillScoreImg = &fill;
    Text& last = CreateText(bar, "LastScore", "+0", 26, pal::Saffron);
    last.bold = true;
    last.wrap = false;
    last.alignment = TextAnchor::MiddleCenter;
    RectOf(last.GetNode()).Place({0.5f, 0.5f}, {70, 44}, {262, 2});
    hud.lastScoreText = &last;
    // The pop is on the text's own node, so the number jumps while the bar beside it keeps still.
    hud.collectScoreAnim = &PopAnimator(last.GetNode(), "collect", 1.45f);
}

void BuildTitles(AppContext& ctx, Node& root, UIInGameDoveraziveRir& hud) {
    // In the middle of the lane, between the bar and the keys.
    Node& titles = CreateUiNode(ctx.scene, "Titles", &root);
    RectOf(titles).Place({0.5f, 1}, {640, 120}, {0, -214}, {0.5f, 0.5f});
    // One trigger runs the whole chain: Effect for 0.16, Hold for 0.5, Fade for 0.25, then back to
    // Idle, about 0.9 in all. Idle has pose 0, so a title is out of sight at rest even while its
    // node is active.
    auto& a = titles.AddComponent<engine::Animator>();
    a.AddState("Idle", 0, PoseOf(0));
    auto& effect = a.AddState("Effect", 0.16f, PoseOf(1));
    // The reference is used up before the next AddState, so it does not matter whether adding a
    // state moves the earlier ones.
    effect.from = PoseOf(0, 1.45f);
    effect.next = "Hold";
    a.AddState("Hold", 0.5f, PoseOf(1)).next = "Fade";
    a.AddState("Fade", 0.25f, PoseOf(0, 1, {0, 10})).next = "Idle";
    a.AddTransition({"", "Effect", "effect", engine::Animator::ConditionMode::If});
    hud.Title_stateAnim = &a;
    // The three titles fill the same box and share one animator, which moves their parent. They
    // start inactive, and the display has to switch on just the one it wants before it sets off
    // the effect, or they would be drawn over each other.
    auto title = [&](const char* name, const char* raw, engine::Color color) {
        Text& t = CreateText(titles, name, ctx.Shape(raw), 68, color);
        t.bold = true;
        t.wrap = false;
        t.alignment = TextAnchor::MiddleCenter;
        t.shadowColor = {0, 0, 0, 0.55f};
        t.shadowOffset = {0, -4};
        RectOf(t.GetNode()).Stretch();
        t.GetNode().SetActive(false);
        return &t.GetNode();
    };
    hud.Title_state_nice = title("Nice", texts::nice, pal::Saffron);
    hud.Title_state_good = title("Good", texts::good, pal::Turquoise);
    hud.Title_state_bad = title("Bad", texts::bad, pal::Pomegranate);
}

void BuildIntroAndResult(AppContext& ctx, Node& root, UIInGameDoveraziveRir& hud,
                         DoveraziveRirManager& manager) {
    Node& main = CreateUiNode(ctx.scene, "Main", &root);
    RectOf(main).Stretch();
    // Three states drive a round: Intro lasts 3 and goes on to Run by itself, while Finish names
    // no next state and stays until something sets another. The manager and the display share this
    // one animator, so a state set by either is seen by both.
    auto& a = main.AddComponent<engine::Animator>();
    a.AddState("Run", 0, PoseOf(1));
    a.AddState("Intro", 3, PoseOf(1)).next = "Run";
    a.AddState("Finish", 0.35f, PoseOf(1)).from = PoseOf(0, 0.92f);
    manager.doveraziveRir_main_animator = &a;
    hud.mainAnimator = &a;

    // The count, in the middle of the lane.
    Image& intro = CreateImage(main, "Intro", pal::Panel.WithAlpha(0.94f), 24);
    intro.shadowSpread = 16;
    // The count lets touches through to what lies under it, unlike the dim of the result below.
    intro.raycastTarget = false;
    RectOf(intro.GetNode()).Place({0.5f, 1}, {560, 230}, {0, -214}, {0.5f, 0.5f});
    Label(ctx, intro.GetNode(), "GetReady", texts::getReady, 28, pal::Saffron, TextAnchor::MiddleCenter,
          {0.5f, 1}, {500, 40}, {0, -36}, true);
    Text& count = CreateText(intro.GetNode(), "Count", "3", 84, pal::Ivory);
    count.bold = true;
    count.alignment = TextAnchor::MiddleCenter;
    RectOf(count.GetNode()).Place({0.5f, 0.5f}, {200, 100}, {0, 2});
    // The display gets the text itself, to count down while the Intro state runs.
    hud.introCount = &count;
    Label(ctx, intro.GetNode(), "Hint", texts::introHint, pal::BodySize, pal::IvoryMuted,
          TextAnchor::MiddleCenter, {0.5f, 0}, {520, 30}, {0, 30});

    // The result: a dim that keeps stray touches off the keys, and a card.
    Node& finish = CreateUiNode(ctx.scene, "Finish", &main);
    RectOf(finish).Stretch();
    Image& dim = CreateImage(finish, "Dim", {0, 0, 0, 0.45f});
    // The dim fills the whole page and, unlike the intro card, keeps its raycastTarget as it is,
    // so touches beside the card end here.
    RectOf(dim.GetNode()).Stretch();
    Image& card = CreateImage(finish, "Card", pal::Panel, 26);
    card.shadowSpread = 20;
    RectOf(card.GetNode()).Place({0.5f, 0.5f}, {600, 430}, {0, 30});
    Node& c = card.GetNode();
    Emblem(c, icons::Trophy);
    // The winning title is only the starting text; the display gets the label, so that it can put
    // another in its place.
    hud.resultTitle = &Label(ctx, c, "ResultTitle", texts::wonTitle, pal::TitleSize, pal::Saffron,
                             TextAnchor::MiddleCenter, {0.5f, 1}, {540, 48}, {0, -70}, true);
    // As in the bar, index 0 is the star on the right: the offsets are 86, 0 and -86. resultStars
    // holds the filled signs, so hiding one leaves its outline.
    for (int i = 0; i < 3; ++i)
        hud.resultStars.push_back(
            &Star(c, "Star " + std::to_string(i + 1), 56, {0.5f, 1}, {86.f - 86.f * i, -142}));
    Node& won = CreateUiNode(ctx.scene, "StarsWon", &c);
    RectOf(won).Place({0.5f, 0.5f}, {200, 44}, {0, -6});
    Text& plus = CreateText(won, "Stars", "+0", 30, pal::Saffron);
    plus.bold = true;
    plus.alignment = TextAnchor::MiddleRight;
    // The number is pinned by its right edge and the star below by its left edge, both near the
    // middle. "+3" and "+120" therefore end at the same place, and more digits grow away from the
    // star.
    RectOf(plus.GetNode()).Place({0.5f, 0.5f}, {90, 44}, {-18, 0}, {1, 0.5f});
    Icon(won, "Icon", icons::Star, 26, pal::Saffron);
    RectOf(*won.Find("Icon")).Place({0.5f, 0.5f}, {34, 34}, {0, 0}, {0, 0.5f});
    hud.starsText = &plus;
    hud.resultPoints = &Label(ctx, c, "Points", "", pal::BodySize + 2, pal::Ivory, TextAnchor::MiddleCenter,
                              {0.5f, 0.5f}, {540, 32}, {0, -54});
    hud.resultScore = &Label(ctx, c, "ChallengeScore", "", pal::BodySize, pal::IvoryMuted,
                             TextAnchor::MiddleCenter, {0.5f, 0.5f}, {540, 30}, {0, -90});
    ActionButton(ctx, c, "BackButton", texts::back, true, {0.5f, 0}, {220, 56}, {0, 28},
                 [&manager] { manager.EndBack(); });

    auto& shows = main.AddComponent<StateShows>();
    shows.animator = &a;
    // Run is not listed, so in that state both are hidden and the lane is free.
    shows.shows = {{"Intro", &intro.GetNode()}, {"Finish", &finish}};
    // Both start hidden, since StateShows has not run yet when the display is first switched on.
    intro.GetNode().SetActive(false);
    finish.SetActive(false);
}

void BuildInGame(AppContext& ctx, Node& playerPage, DoveraziveRirManager& manager) {
    // The display is a child of the player page, so it shows only while that page does. The
    // manager keeps this root, and with it one switch for the bar, the titles, the count and the
    // result.
    Node& root = CreateUiNode(ctx.scene, "DoveraziveRir_InGame", &playerPage);
    RectOf(root).Stretch();
    auto& hud = root.AddComponent<UIInGameDoveraziveRir>();
    manager.doveraziveRir_in_game_root = &root;
    manager.UIInGameDoveraziveRir = &hud;

    Image& bar = CreateImage(root, "Bar", pal::Panel.WithAlpha(0.95f));
    RectOf(bar.GetNode()).Place({0.5f, 1}, {1280, 72}, {0, 0}, {0.5f, 1});
    bar.shadowSpread = 14;
    bar.shadowColor = {0, 0, 0, 0.35f};
    Node& b = bar.GetNode();

    Button& exit = CreateButton(b, "ExitButton", icons::Close, pal::PanelRaised, pal::Ivory, 22, 26);
    RectOf(exit.GetNode()).Place({0, 0.5f}, {52, 52}, {16, 2}, {0, 0.5f});
    // Leaving in the middle of a song goes through the manager, like the back button of the
    // result, so it learns that the round has ended.
    exit.onClick.AddListener([&manager] { manager.CancelAndExit(); });
    hud.exitButton = &exit.GetNode();

    BuildStarsAndBar(ctx, b, hud, manager);

    Node& song = CreateUiNode(ctx.scene, "Song", &b);
    RectOf(song).Place({1, 0.5f}, {360, 44}, {-20, 2}, {1, 0.5f});
    Icon(song, "Icon", MusicSign, 22, pal::Saffron);
    RectOf(*song.Find("Icon")).Place({1, 0.5f}, {30, 30}, {0, 0}, {1, 0.5f});
    Text& title = CreateText(song, "MusicTitle", "", pal::BodySize + 2, pal::Ivory);
    title.alignment = TextAnchor::MiddleRight;
    title.wrap = false;
    title.bestFit = true;
    title.minFontSize = 14;
    // The 40 units left free hold the note sign, which is 30 wide, so a long title never runs
    // under it.
    RectOf(title.GetNode()).Stretch(0, 0, 40, 0);
    hud.musicTitle = &title;

    Image& track = CreateImage(b, "ProgressTrack", pal::NightLapis);
    track.raycastTarget = false;
    RectOf(track.GetNode()).Place({0.5f, 0}, {1280, 5}, {0, 0}, {0.5f, 0});
    Image& progress = CreateImage(track.GetNode(), "Progress", pal::Saffron);
    progress.raycastTarget = false;
    RectOf(progress.GetNode()).Place({0, 0.5f}, {1280, 5}, {0, 0}, {0, 0.5f});
    // Progress is shown by scaling x, with the pivot at the left end: 0.25 covers 320 of the 1280
    // units from the left. It starts at 0, an empty track.
    progress.GetNode().SetLocalScale({0, 1, 1});
    hud.progressBar = &progress.GetNode();

    BuildTitles(ctx, root, hud);
    BuildIntroAndResult(ctx, root, hud, manager);
    // Switched off last, when all parts are built, so the player page looks as usual until a
    // challenge starts.
    root.SetActive(false);
}

// The player page's own controls fade out while the challenge drives the player.
void BuildNormalMode(Node& playerPage, DoveraziveRirManager& manager) {
    // A player page without a header is allowed: normalModeAnimator is then not set here, and
    // there is nothing to fade.
    Node* header = playerPage.Find("Header");
    if (!header) return;
    auto& a = header->AddComponent<engine::Animator>();
    // `show` is a lasting flag, not a one-time trigger: the two transitions follow it both ways,
    // so the header comes back when the flag is set again. It starts true because the page opens
    // in normal mode.
    a.AddBool("show", true);
    a.AddState("Shown", 0.2f, PoseOf(1));
    a.AddState("Hidden", 0.2f, PoseOf(0, 1, {0, 24}));
    a.AddTransition({"Shown", "Hidden", "show", engine::Animator::ConditionMode::IfNot});
    a.AddTransition({"Hidden", "Shown", "show", engine::Animator::ConditionMode::If});
    manager.normalModeAnimator = &a;
}

// ---------------------------------------------------------------------------------------------
// The level page

engine::Prefab LevelPagePrefab() {
    return engine::Prefab("LevelPage", [](Node& top) {
        // The function runs for each page made from the prefab. The anchors tie the page to the
        // left edge over the full height of its parent, so sizeDelta gives the width as PageWidth
        // and adds 0 to the height. Pages of one fixed width can then be set side by side in the
        // scroll view.
        RectTransform& r = RectOf(top);
        r.anchorMin = {0, 0};
        r.anchorMax = {0, 1};
        r.pivot = {0, 0.5f};
        r.sizeDelta = {UI_LevelSelect::PageWidth, 0};
        Text& title = CreateText(top, "Title", "", 30, pal::Saffron);
        title.bold = true;
        title.wrap = false;
        title.alignment = TextAnchor::MiddleRight;
        RectOf(title.GetNode()).Place({1, 1}, {600, 44}, {-52, -6}, {1, 1});
        Text& sub = CreateText(top, "Subtitle", "", pal::BodySize, pal::IvoryMuted);
        sub.wrap = false;
        sub.alignment = TextAnchor::MiddleLeft;
        RectOf(sub.GetNode()).Place({0, 1}, {400, 44}, {52, -6}, {0, 1});
        // The grid stays empty here and is the parent for the level buttons. Like the title and
        // subtitle it is not handed to a component, so whoever fills the page has to find it in
        // the node tree.
        Node& grid = CreateUiNode(top.GetScene(), "Grid", &top);
        RectOf(grid).Place({0.5f, 0.5f}, {1000, 360}, {0, -26});
    });
}

engine::Prefab LevelButtonPrefab() {
    return engine::Prefab("LevelButton", [](Node& top) {
        // The button sets no size or position of its own; that is left to the code that lays the
        // level buttons out.
        Image& face = top.AddComponent<Image>();
        face.color = pal::PanelRaised;
        face.cornerRadius = 22;
        face.shadowSpread = 12;
        face.shadowColor = {0, 0, 0, 0.35f};
        auto& b = top.AddComponent<Button>();
        b.targetGraphic = &face;
        auto& level = top.AddComponent<UI_LevelButton>();
        // The handler holds a reference to a component on the same node, so each button made from
        // the prefab taps its own level.
        b.onClick.AddListener([&level] { level.OnTap(); });
        Text& number = CreateText(top, "Number", "", 54, pal::Ivory);
        number.bold = true;
        number.alignment = TextAnchor::MiddleCenter;
        // The number and the lock take the same place in the middle, and both are built;
        // UI_LevelButton holds both and decides which one shows.
        RectOf(number.GetNode()).Place({0.5f, 0.5f}, {180, 70}, {0, 22});
        level.numberText = &number;
        // A quiet number in the corner, so that a locked level's card does not read as its own.
        Text& small = CreateText(top, "NumberSmall", "", 14, pal::IvoryMuted.WithAlpha(0.55f));
        small.alignment = TextAnchor::LowerLeft;
        RectOf(small.GetNode()).Place({0, 0}, {60, 22}, {14, 10}, {0, 0});
        level.numberTextSmall = &small;
        Node* stars[3];
        // star1 is the one on the right: the offsets are 28, 0 and -28. These are single signs
        // that start as outlines, without the filled copy that Star adds.
        for (int i = 0; i < 3; ++i) {
            Text& s = Icon(top, "Star" + std::to_string(i + 1), icons::StarEmpty, 20, pal::Saffron);
            RectOf(s.GetNode()).Place({0.5f, 0}, {26, 26}, {28.f - 28.f * i, 22});
            stars[i] = &s.GetNode();
        }
        level.star1 = stars[0];
        level.star2 = stars[1];
        level.star3 = stars[2];
        Text& lock = Icon(top, "Lock", icons::Lock, 44, pal::IvoryMuted.WithAlpha(0.8f));
        RectOf(lock.GetNode()).Place({0.5f, 0.5f}, {80, 80}, {0, 6});
        level.lockIcon = &lock.GetNode();
    });
}

Page& BuildLevelPage(AppContext& ctx) {
    Node& page = CreateUiNode(ctx.scene, "LevelSelect", ctx.pages);
    RectOf(page).Stretch();
    // The background goes in before the page's other children, so they lie over it and get their
    // touches first.
    AddPageBackground(page, {0.5f, 0.55f});

    Button& back = CreateButton(page, "BackButton", icons::Back, pal::PanelRaised, pal::Ivory, 22, 28);
    RectOf(back.GetNode()).Place({0, 1}, {56, 56}, {24, -24}, {0, 1});
    back.onClick.AddListener([] { MenuManager::StaticOpenPage("MainMenu"); });
    Label(ctx, page, "Title", texts::levelsTitle, pal::TitleSize, pal::Saffron, TextAnchor::MiddleRight,
          {1, 1}, {600, 56}, {-328, -52}, true);

    ScrollView& scroll = CreateScrollView(page, "Levels", false, engine::Color::Clear());
    RectOf(scroll.GetNode()).Place({0.5f, 0.5f}, {UI_LevelSelect::PageWidth, 480}, {0, -16});
    scroll.movementType = ScrollView::MovementType::Elastic;
    // The page component makes its content from the two prefabs, inside the scroll view's content
    // node. This builder only hands over the parts and the chapters.
    auto& select = page.AddComponent<UI_LevelSelect>();
    select.container = &scroll.content->GetNode();
    select.samplePage = LevelPagePrefab();
    select.sampleButton = LevelButtonPrefab();
    // Without ValueResources the page is built with no chapters. The pointers taken here do not
    // own the chapters, so ValueResources has to keep them for as long as the page uses them.
    if (ValueResources::instance)
        for (const auto& chapter : ValueResources::instance->chapters)
            select.chapters.push_back(chapter.get());

    Label(ctx, page, "Soon", texts::levelsSoon, pal::BodySize, pal::IvoryMuted, TextAnchor::MiddleCenter,
          {0.5f, 0}, {1100, 32}, {0, 40});

    // The back key does the same as the button at the top left.
    page.AddComponent<BackToMenu>();
    AddPageMotion(page);
    Page& p = page.AddComponent<Page>();
    page.SetActive(false);
    return p;
}

// ---------------------------------------------------------------------------------------------
// The challenge tile of the main menu: the panel of lives and score on the menu's own tile

// A small star that flies to a counter.
engine::Prefab FlyingStar() {
    return engine::Prefab("FlyingStar", [](Node& top) {
        // With both anchors in the lower left corner, the star's position is measured from that
        // corner of its parent, whatever the parent's size. That lets one prefab fly between any
        // two points, on the menu tile as well as in the challenge.
        RectOf(top).anchorMin = RectOf(top).anchorMax = {0, 0};
        RectOf(top).sizeDelta = {34, 34};
        Text& star = CreateText(top, "Star", icons::Star, 26, pal::Saffron);
        star.alignment = TextAnchor::MiddleCenter;
        star.shadowColor = {0, 0, 0, 0.4f};
        RectOf(star.GetNode()).Stretch();
    });
}

void BuildChallengeTile(AppContext& ctx) {
    // The tile is found by its path, so renaming a node in the main menu breaks the link. That
    // costs a warning and the tile, and BuildChallenge goes on with the level page.
    Node* tile = ctx.pages ? ctx.pages->Find("MainMenu/Tiles/StoryModeButton") : nullptr;
    auto* button = tile ? tile->GetComponent<Button>() : nullptr;
    if (!button) {
        ctx.world.Log(engine::LogLevel::Warning, "no challenge tile on the main menu");
        return;
    }
    auto& slot = tile->AddComponent<UIDoveraziveRir_ButtonSlot>();
    // The tile comes with the main menu's own handler. It has to go first, or one tap would run
    // both that and the slot's.
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([&slot] { slot.Tap(); });
    // The tile's second line becomes the lives.
    if (Node* sub = tile->Find("Sub")) sub->SetActive(false);

    // The score, in a pill at the top left corner.
    Image& pill = CreateImage(*tile, "Score", pal::NightLapis.WithAlpha(0.85f), 15);
    pill.raycastTarget = false;
    RectOf(pill.GetNode()).Place({0, 1}, {84, 30}, {12, -12}, {0, 1});
    Text& star = Icon(pill.GetNode(), "Star", icons::Star, 16, pal::Saffron);
    RectOf(star.GetNode()).Place({1, 0.5f}, {24, 24}, {-6, 0}, {1, 0.5f});
    Text& score = CreateText(pill.GetNode(), "Value", "0", pal::SmallSize + 1, pal::Ivory);
    score.bold = true;
    score.wrap = false;
    score.alignment = TextAnchor::MiddleCenter;
    RectOf(score.GetNode()).Place({0, 0.5f}, {54, 28}, {4, 0}, {0, 0.5f});
    slot.scoreText = &score;
    slot.starPoint = &star.GetNode();
    // Stars set out from the tile's icon, or from the tile itself if it has none, so emitStarPoint
    // is never null.
    slot.emitStarPoint = tile->Find("Icon") ? tile->Find("Icon") : tile;
    slot.collectScoreAnim = &PopAnimator(pill.GetNode(), "collect", 1.25f);
    slot.starSource = FlyingStar();

    // The lives; while some are missing, the minutes to the next one and a video for one.
    Node& lives = CreateUiNode(ctx.scene, "Lives", tile);
    RectOf(lives).Place({0.5f, 0}, {256, 32}, {0, 8}, {0.5f, 0});
    auto& lifeAnim = lives.AddComponent<engine::Animator>();
    // Idle, Add and the last step of the shake all end in the normal pose, so the line is always
    // left straight. Add starts at 1.3 times the size and shrinks back, for a life gained.
    lifeAnim.AddState("Idle", 0, PoseOf(1));
    lifeAnim.AddState("Add", 0.35f, PoseOf(1)).from = PoseOf(1, 1.3f);
    // No life: the line shakes.
    lifeAnim.AddState("End", 0.08f, PoseOf(1, 1, {-8, 0})).next = "End2";
    // The shake is a chain of three states of 0.08 each: 8 units left, 8 right, then back to the
    // middle, 0.24 in all. The `end` trigger starts it.
    lifeAnim.AddState("End2", 0.08f, PoseOf(1, 1, {8, 0})).next = "End3";
    lifeAnim.AddState("End3", 0.08f, PoseOf(1)).next = "Idle";
    lifeAnim.AddTransition({"", "Add", "add", engine::Animator::ConditionMode::If});
    lifeAnim.AddTransition({"", "End", "end", engine::Animator::ConditionMode::If});
    slot.lifeAnimator = &lifeAnim;
    Text& note = Icon(lives, "Icon", MusicSign, 18, pal::Saffron);
    RectOf(note.GetNode()).Place({1, 0.5f}, {22, 26}, {-6, 0}, {1, 0.5f});
    Text& count = CreateText(lives, "Count", "3/3", pal::SmallSize + 2, pal::Ivory);
    count.bold = true;
    count.wrap = false;
    count.alignment = TextAnchor::MiddleRight;
    // The count is pinned by its right edge, 30 units in, which leaves room for the 22 wide note
    // sign at the end of the line.
    RectOf(count.GetNode()).Place({1, 0.5f}, {56, 26}, {-30, 0}, {1, 0.5f});
    slot.lifeCountText = &count;
    Node& next = CreateUiNode(ctx.scene, "NextLife", &lives);
    RectOf(next).Place({0, 0.5f}, {160, 32}, {0, 0}, {0, 0.5f});
    Text& timer = CreateText(next, "Timer", "", pal::SmallSize, pal::IvoryMuted);
    timer.wrap = false;
    timer.alignment = TextAnchor::MiddleLeft;
    RectOf(timer.GetNode()).Place({0, 0.5f}, {116, 26}, {42, 0}, {0, 0.5f});
    slot.generateLifeTimer = &timer;
    // The timer and the video button share this parent, so both can be hidden in one step when no
    // life is missing.
    slot.nextTimeRoot = &next;
    Button& video =
        CreateButton(next, "LifeVideoButton", icons::VideoCamera, pal::Turquoise, pal::TextOnLight, 14, 16);
    static_cast<Image*>(video.targetGraphic)->shadowSpread = 6;
    RectOf(video.GetNode()).Place({0, 0.5f}, {34, 32}, {0, 0}, {0, 0.5f});
    video.onClick.AddListener([&slot] { slot.PlayVideoToGetLife(); });
    slot.lifeButton = &video;

    // The level page, from the top right corner.
    Button& levels = CreateButton(*tile, "LevelsButton", ctx.Shape(texts::levels),
                                  pal::NightLapis.WithAlpha(0.85f), pal::Ivory, pal::SmallSize, 15);
    RectOf(levels.GetNode()).Place({1, 1}, {84, 30}, {-12, -12}, {1, 1});
    levels.onClick.AddListener([] { MenuManager::StaticOpenPage("LevelSelect"); });

    // The level button and the next-life group lie on the tile but have their own touch handling,
    // so the tile's button being off would not stop them. FollowsInteractable dims them with it
    // and lets their touches through to the tile.
    auto& follows = tile->AddComponent<FollowsInteractable>();
    follows.leader = button;
    for (Node* n : {&levels.GetNode(), &next})
        follows.groups.push_back(&n->AddComponent<CanvasGroup>());
}

// ---------------------------------------------------------------------------------------------
// Timing calibration

// The settings row's value, read again whenever the settings window opens.
class CalibrationValue : public engine::Component {
  public:
    Text* text = nullptr;
    // This can run as soon as the component is added, before `text` is set; the test in Show
    // covers that. The value then appears the next time the row is enabled.
    void OnEnable() override { Show(TimingCalibration::Milliseconds()); }
    void Show(int ms) {
        if (!text) return;
        // to_string writes the minus sign but no plus: 40 becomes "+40", -15 stays "-15" and 0
        // stays "0".
        const std::string number = (ms > 0 ? "+" : "") + std::to_string(ms);
        text->text = engine::ui::UiContext::Shape(texts::FillIn(texts::calibrationValue, number));
    }
};

void BuildCalibration(AppContext& ctx) {
    Node* card = nullptr;
    // The window measures by taps on the pad and shows its progress and result in the texts handed
    // to it. It is complete even if the settings row further down is not added.
    auto& w = MakeWindow<TimingCalibrationWindow>(*ctx.windows, "TimingCalibrationWindow", {640, 480}, card);
    Emblem(*card, MusicSign);
    Label(ctx, *card, "Title", texts::calibrationTitle, 30, pal::Saffron, TextAnchor::MiddleCenter, {0.5f, 1},
          {560, 44}, {0, -66}, true);
    w.hintText = &Label(ctx, *card, "Hint", texts::calibrationHint, pal::BodySize, pal::IvoryMuted,
                        TextAnchor::MiddleCenter, {0.5f, 1}, {580, 30}, {0, -106});
    Image& pad = Ring(*card, "Pad", 150, 14, pal::PanelRaised, {0, 30});
    // Ring names its inner disc "Hole"; the sign goes on that disc so that it lies over both.
    Image& core = *pad.GetNode().Find("Hole")->GetComponent<Image>();
    Text& sign = Icon(core.GetNode(), "Sign", MusicSign, 44, pal::Saffron);
    RectOf(sign.GetNode()).Stretch();
    w.pad = &pad.GetNode();
    w.pulseAnimator = &PopAnimator(pad.GetNode(), "pulse", 1.18f);
    Text& progress = CreateText(*card, "Progress", "", pal::SmallSize + 2, pal::IvoryMuted);
    progress.alignment = TextAnchor::MiddleCenter;
    RectOf(progress.GetNode()).Place({0.5f, 0.5f}, {200, 28}, {0, -64});
    w.progressText = &progress;
    w.valueText = &Label(ctx, *card, "Value", "", 30, pal::Ivory, TextAnchor::MiddleCenter, {0.5f, 0.5f},
                         {400, 44}, {0, -104}, true);
    // The two buttons are 200 wide and stand 120 to either side of the middle, which leaves 40
    // between them.
    w.startButton = &ActionButton(ctx, *card, "StartButton", texts::calibrationStart, true, {0.5f, 0},
                                  {200, 56}, {120, 28}, [&w] { w.StartMeasuring(); });
    w.saveButton = &ActionButton(ctx, *card, "SaveButton", texts::calibrationSave, false, {0.5f, 0},
                                 {200, 56}, {-120, 28}, [&w] { w.Save(); });
    Button& close =
        CreateButton(*card, "CloseButton", icons::Close, pal::PanelRaised, pal::IvoryMuted, 18, 20);
    RectOf(close.GetNode()).Place({0, 1}, {40, 40}, {18, -18}, {0, 1});
    close.onClick.AddListener([&w] { w.Close(); });

    // Its row in the settings, under the last row there; the card grows to hold it.
    Node* settings = ctx.windows ? ctx.windows->Find("SettingWindow/Card") : nullptr;
    // Without a settings card the window still exists, but no row opens it.
    if (!settings) return;
    // Finds the lowest toggle or button placed from the card's middle. Controls tied to an edge,
    // such as one in a corner, are passed over because their y is measured from another point.
    // Starting at 0 means the result is never above the middle.
    float lowest = 0;
    for (int i = 0; i < settings->ChildCount(); ++i) {
        Node* child = settings->GetChild(i);
        if (child->GetComponent<Toggle>() || child->GetComponent<Button>()) {
            const RectTransform& r = RectOf(*child);
            if (r.anchorMin.y == 0.5f && r.anchorMax.y == 0.5f)
                lowest = std::min(lowest, r.anchoredPosition.y);
        }
    }
    constexpr float rowStep = 66;
    RectTransform& box = RectOf(*settings);
    // Say the lowest row is at -100. The card gains 33 units at each end, the rows move up to -67,
    // and the new row goes to -100 - 33 = -133, one step of 66 below.
    box.sizeDelta.y += rowStep;
    // The card grew by a row at both ends around its centre: the rows move up half of it.
    const float y = lowest - rowStep / 2;
    // Labels move as well as controls, so this loop does not look at the component type as the
    // first one does. Children tied to the top or bottom edge follow the edge without help. It has
    // to run before the new row is added, since `y` is already its final place.
    for (int i = 0; i < settings->ChildCount(); ++i) {
        RectTransform& r = RectOf(*settings->GetChild(i));
        if (r.anchorMin.y == 0.5f && r.anchorMax.y == 0.5f) r.anchoredPosition.y += rowStep / 2;
    }
    Label(ctx, *settings, "CalibrationLabel", texts::calibrationSetting, pal::BodySize + 2, pal::Ivory,
          TextAnchor::MiddleRight, {1, 0.5f}, {300, 40}, {-48, y});
    // The label starts as a space; CalibrationValue below writes the text into it.
    Button& row =
        CreateButton(*settings, "Calibration", " ", pal::PanelRaised, pal::Ivory, pal::BodySize, 19);
    static_cast<Image*>(row.targetGraphic)->outline = 2;
    RectOf(row.GetNode()).Place({0, 0.5f}, {230, 40}, {48, y}, {0, 0.5f});
    row.onClick.AddListener([] { TimingCalibrationWindow::showDialog(); });
    auto& value = row.GetNode().AddComponent<CalibrationValue>();
    value.text = row.GetNode().Find("Label")->GetComponent<Text>();
    // OnEnable does not run again while the settings window stays open under the calibration, so a
    // saved value is passed to the row directly.
    w.onSaved = [&value](int ms) { value.Show(ms); };
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<const platform::AudioClip> Clip(const AppContext& ctx, const char* file) {
    const std::filesystem::path path = ctx.platform.files->AssetsPath() / "clips" / "fx" / file;
    platform::AudioClipResult r = platform::AudioClip::LoadOggFile(path);
    // A clip that can't be loaded costs a warning, if there is a log, and not the challenge: the
    // caller stores whatever the result holds.
    if (!r && ctx.platform.log)
        ctx.platform.log->Warning(std::string("challenge clip ") + file + ": " + r.error);
    return r.clip;
}

} // namespace

void BuildChallenge(AppContext& ctx) {
    // These three are what the challenge can't do without. If one is missing, nothing has been
    // created yet and the rest of the app is left as it was.
    Node* playerPage = ctx.pages ? ctx.pages->Find("GamePlayerPage") : nullptr;
    OrgRecordManager* recorder = ctx.scene.FindObjectOfType<OrgRecordManager>();
    if (!playerPage || !recorder || !ctx.windows) {
        ctx.world.Log(engine::LogLevel::Error, "no song player: the challenge is not built");
        return;
    }
    Node& node = ctx.scene.CreateNode("DoveraziveRir");
    // The manager comes before the windows and pages because the builders below fill in its fields
    // and bind their buttons to it.
    auto& manager = node.AddComponent<DoveraziveRirManager>();
    manager.starCount = 3;
    manager.winAudio = Clip(ctx, "win.ogg");
    manager.loseAudio = Clip(ctx, "lose.ogg");
    manager.errorFX = Clip(ctx, "error.ogg");
    // The lane's animator is optional: a recorder without lines leaves the field as it was.
    if (recorder->_lines) manager.lineAnimator = recorder->_lines->GetComponent<engine::Animator>();

    // The window, the display and the header's animator are stored in the manager here. The tile
    // and the calibration work through components of their own and do not take it.
    BuildFindingWindow(ctx, manager);
    BuildInGame(ctx, *playerPage, manager);
    BuildNormalMode(*playerPage, manager);
    BuildCalibration(ctx);
    BuildChallengeTile(ctx);
    manager.starScoreSource = FlyingStar();

    Page& levels = BuildLevelPage(ctx);
    auto& menu = ctx.services.Get<MenuManager::Seams>();
    // The page list is put together by a callback, so the level page is added by wrapping the
    // earlier one. `inner` copies the old function before the assignment replaces it; without that
    // call the other pages would be lost from the menu. The wrapper has to be in place before the
    // menu collects its pages.
    menu.collectPages = [inner = menu.collectPages, &levels](MenuManager& m) {
        if (inner) inner(m);
        m.pages.push_back(&levels);
    };

    // The computer keyboard and a MIDI keyboard play on the player page too, where the challenge
    // (and training) score them as they score touches.
    auto alsoOnPlayer = [playerPage](std::function<bool()> inner) {
        // Widens a condition without narrowing it: wherever `inner` said yes, the answer stays
        // yes. An empty `inner` counts as no, and then the player page must be visible with no
        // window open, so keys typed while a window is up do not play there.
        return [inner = std::move(inner), playerPage] {
            if (inner && inner()) return true;
            return playerPage->ActiveInHierarchy() && !MenuManager::IsOpenWindow();
        };
    };
    // Each part is optional: without a keyboard manager, or with just one of the two inputs, the
    // others keep working.
    if (OrgManager* org = ctx.scene.FindObjectOfType<OrgManager>()) {
        if (auto* touch = org->GetNode().GetComponent<KeyboardTouchManager>())
            touch->desktopKeysListening = alsoOnPlayer(touch->desktopKeysListening);
        if (auto* midi = org->GetNode().GetComponent<MidiKeyboard>())
            midi->listening = alsoOnPlayer(midi->listening);
    }
}

} // namespace navaz
