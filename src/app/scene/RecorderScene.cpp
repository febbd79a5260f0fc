/*
 * Builds the recording and playback side of the play screen and connects it to the keyboard, the
 * menu and the dialogs. BuildRecorder finds the keyboard, creates the OrgRecordManager and lets
 * the lane, the player page and the controls store pointers to their nodes in it or in the shared
 * RecorderPanel. It then fills the recorder's empty seams with functions that lead to the other
 * screens. While the scene runs, LaneFrame turns one animator's alpha into the lane's visibility,
 * KeyboardScrollTween glides the scroll bar, and GamePlayerPage handles its own opening and the
 * back key.
 */
#include "app/scene/RecorderScene.h"

#include <cmath>

#include "accompaniment/IntroGameMusic.h"
#include "app/StartupSong.h"
#include "app/scene/ExportWindow.h"
#include "app/scene/Icons.h"
#include "app/scene/KeyboardScene.h"
#include "app/scene/SongsWindow.h"
#include "base/ServiceRegistry.h"
#include "bridges/AdsBridge.h"
#include "challenge/DoveraziveRirManager.h"
#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/SpriteRenderer.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widgets.h"
#include "instrument/KeyboardRange.h"
#include "instrument/OrgKey.h"
#include "instrument/OrgManager.h"
#include "instrument/OrgRecorderLink.h"
#include "online/OrgNetworkManager.h"
#include "persistence/GameManager.h"
#include "platform/Platform.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecordNote.h"
#include "recording/RecorderPanel.h"
#include "recording/UIPlayer.h"
#include "screens/LoadingSystem.h"
#include "screens/MenuManager.h"
#include "screens/Palette.h"
#include "screens/ToastSystem.h"
#include "screens/UpdateWindow.h"
#include "screens/YesNoWindow.h"

namespace navaz {

// Applies the animator's alpha to a camera and an image that are not children of the animated
// node. With no animator the lane counts as fully shown.
void LaneFrame::LateUpdate() {
    const float alpha = animator ? animator->Pose().alpha : 1.f;
    if (laneCamera) {
        // At an alpha of 0.01 or less the camera is switched off, so a hidden lane is not rendered
        // at all.
        laneCamera->SetEnabled(alpha > 0.01f);
        if (keyboardCamera) {
            engine::Node& n = laneCamera->GetNode();
            engine::Vector3 p = n.Position();
            // Only z is taken from the keyboard's camera, to keep the columns over their keys when
            // the keyboard scrolls. The x comes from the rig that follows the clock and must not
            // be overwritten.
            p.z = keyboardCamera->GetNode().Position().z;
            n.SetPosition(p);
        }
    }
    // backdropAlpha is the strength at full show; an animator alpha of 0.5 gives half of it.
    if (backdrop) backdrop->color.a = backdropAlpha * alpha;
}

// Starts from the bar's present value, so a call in the middle of a glide turns it toward the new
// target without a jump. Enabling the component is what lets Update run the motion.
void KeyboardScrollTween::GlideTo(float value) {
    if (!scrollbar) return;
    from = scrollbar->Value();
    to = engine::Clamp01(value);
    elapsed = 0;
    SetEnabled(true);
}

void KeyboardScrollTween::Update() {
    if (!scrollbar) return SetEnabled(false);
    elapsed += GetTime().deltaTime;
    // A length of zero or less finishes in one step and avoids the division.
    const float t = seconds > 0 ? engine::Clamp01(elapsed / seconds) : 1.f;
    // Eases in and out: t = 0.25 gives 0.0625 * 2.5, about 0.16, while 0.5 stays 0.5 and 1 stays
    // 1.
    const float eased = t * t * (3 - 2 * t);
    scrollbar->SetValue(engine::Lerp(from, to, eased));
    // Tested after the value is set, so the last step lands on the target before the component
    // switches itself off.
    if (t >= 1) SetEnabled(false);
}

// Prepares the page for the current clip each time it opens: it ends the intro music, decides on
// the remove button and brings up the keyboard's alert.
void GamePlayerPage::OnOpendPage() {
    if (IntroGameMusic::instance) IntroGameMusic::instance->End();
    // Only a song that has a file can be removed: an imported MIDI file has none.
    if (removeButton && OrgRecordManager::P)
        removeButton->SetActive(!OrgRecordManager::P->currentClip.localFileId.empty());
    OrgManager* org = OrgManager::instance;
    // Without a recorder this is false, so the alert is shown as for plain playback.
    const bool training = OrgRecordManager::P && OrgRecordManager::P->training;
    if (org && org->keyboardAlert && !training) org->keyboardAlert->SetActive(true);
}

// Lets the back key press the page's own back button, after a row of tests on who else might want
// the key.
void GamePlayerPage::Update() {
    // The challenge drives this page with its header hidden and answers the back key itself.
    const DoveraziveRirManager* challenge = DoveraziveRirManager::Instance;
    if (challenge && challenge->doveraziveRir_in_game_root &&
        challenge->doveraziveRir_in_game_root->ActiveInHierarchy())
        return;
    // The key is left alone while another page is current, a window is open or a video ad is
    // showing.
    if (!backButton || !GetInput().BackKeyDown() || !MenuManager::IsCurrentPage(GetNode()) ||
        MenuManager::IsOpenWindow() || AdsBridge::IsShowingVideo())
        return;
    const engine::Node& button = backButton->GetNode();
    // The key works only when the button itself could be pressed: active, interactable and at
    // least half visible, so not early in a fade.
    if (!button.ActiveInHierarchy() || !backButton->IsInteractable() || button.DrawnAlpha() < 0.5f) return;
    // Claimed last, after the other tests, so the page does not take a key press that it would
    // then ignore.
    if (!MenuManager::ClaimBackKey(GetTime().frameCount)) return;
    // Runs the button's own listeners, so the key and a tap take the same way out.
    backButton->onClick.Invoke();
}

namespace {

using engine::Node;
using engine::Vector2;
using engine::Vector3;
using namespace engine::ui;

// The "Show"/"Hide" motion of a node whose pose something else applies.
engine::Animator& FadeStates(Node& node, float show, float hide) {
    // The numbers passed in are the lengths of the two motions. Hide is the default state, so the
    // node starts invisible.
    auto& a = node.AddComponent<engine::Animator>();
    a.AddState("Hide", hide, engine::AnimatorPose{0, {1, 1, 1}, {}});
    a.AddState("Show", show, engine::AnimatorPose{1, {1, 1, 1}, {}});
    a.SetDefaultState("Hide");
    return a;
}

Button& IconButton(AppContext& ctx, Node& parent, const std::string& name, const char* icon,
                   engine::Color face, engine::Color ink, Vector2 size) {
    (void)ctx;
    // Half the height as corner radius turns a square button into a circle: 56 by 56 gets 28.
    Button& b = CreateButton(parent, name, icon, face, ink, palette::ButtonSize, size.y / 2);
    RectOf(b.GetNode()).sizeDelta = size;
    return b;
}

// The lane: a container whose local x is the song's time (scaled to LaneUnitsPerSecond) lying
// on the world's floor under the keys, the marker templates, the camera rig that follows the
// clock and, under it, the orthographic camera over the top of the screen.
void BuildLane(AppContext& ctx, OrgRecordManager& recorder, OrgManager& org) {
    // Works in two spaces: local x in the container counts seconds, while the cameras measure
    // world units. Sizes and offsets below are in the container's units unless they are divided or
    // converted first.
    engine::Scene& scene = ctx.scene;
    Node& frame = scene.CreateNode("Lane");
    auto& frameAnimator = FadeStates(frame, 0.25f, 0.2f);
    // The recorder and the keyboard both get the frame node, whose animator decides whether the
    // lane is seen.
    recorder._lines = &frame;
    org.linesNode = &frame;

    Node& container = frame.CreateChild("RecorderNotes");
    container.SetLayer(LaneLayer);
    // The quarter turn lays the container flat, so its local y runs along the world's z, the
    // direction of the keys.
    container.SetLocalEulerAngles({90, 0, 0});
    // Scaling x makes one local unit one second: a note at local x 3 lies 3 * LaneUnitsPerSecond
    // world units along the lane.
    container.SetLocalScale({LaneUnitsPerSecond, 1, 1});
    recorder.recorderNotesContainer = &container;

    // Which way the higher keys lie in the container (its y runs along the keyboard).
    const float higher =
        container.InverseTransformPoint({0, 0, -1}).y - container.InverseTransformPoint({0, 0, 0}).y > 0
            ? 1.f
            : -1.f;
    // World length of the keyboard, counted in white keys with their gaps; it starts at z = 0 and
    // runs toward negative z.
    const float keyboardLength =
        KeyboardRange::WhiteKeyCount() * (KeyboardScene::WhiteWidth + KeyboardScene::WhiteGap);

    recorder._RecoredrNoteSample = engine::Prefab("#", [](Node& top) {
        top.SetLayer(LaneLayer);
        auto& sprite = top.AddComponent<engine::SpriteRenderer>();
        sprite.size = {0.3f, 0.17f};
        sprite.pivot = {0, 0.5f}; // the bar starts at the note's time
        // The bar waits in Idle at alpha 0. Once "show" is set, Up and Down name each other as
        // next and so pulse between 0.15 and 1, 0.3 for each way.
        auto& a = top.AddComponent<engine::Animator>();
        a.AddBool("show");
        a.AddState("Idle", 0, engine::AnimatorPose{0, {1, 1, 1}, {}});
        auto& up = a.AddState("Up", 0.3f, engine::AnimatorPose{1, {1, 1, 1}, {}});
        up.from = engine::AnimatorPose{0.15f, {1, 1, 1}, {}};
        up.next = "Down";
        auto& down = a.AddState("Down", 0.3f, engine::AnimatorPose{0.15f, {1, 1, 1}, {}});
        down.from = engine::AnimatorPose{1, {1, 1, 1}, {}};
        down.next = "Up";
        a.SetDefaultState("Idle");
        a.AddTransition({"Idle", "Up", "show", engine::Animator::ConditionMode::If, 0, 0});
        // Switched off at first, so the states do not advance until something enables the animator
        // that RecordNote receives below.
        a.SetEnabled(false);
        auto& note = top.AddComponent<RecordNote>();
        note.sprite = &sprite;
        note.animator = &a;
        note.effectColor = palette::Ivory;
    });
    // Both numbers are captured by value, so the function stays valid after BuildLane has
    // returned.
    recorder._RecoredrEventSample = engine::Prefab("#", [higher, keyboardLength](Node& top) {
        top.SetLayer(LaneLayer);
        auto& sprite = top.AddComponent<engine::SpriteRenderer>();
        // A rule across the whole lane, from a little below key 5 to beyond the last key.
        const float length = keyboardLength + 0.8f;
        sprite.size = {0.13f, length};
        // The pivot is a fraction of the length and leaves 0.7 units on the side of the lower
        // keys. With a length of 7 it is 0.1 when the higher keys lie toward positive y, and 0.9
        // when they lie the other way.
        sprite.pivot = {0, higher > 0 ? 0.7f / length : 1 - 0.7f / length};
        sprite.sortingOrder = -1;
        top.AddComponent<RecordEvent>().sprite = &sprite;
    });
    recorder.WhiteColor = palette::Saffron;
    recorder.BlackColor = palette::FromHex(0xB07A12);
    recorder.eventColors = {{"RITM", palette::Saffron.WithAlpha(0.55f)},
                            {"ACORD", palette::ChordViolet.WithAlpha(0.8f)},
                            {"PAD", palette::PadRose.WithAlpha(0.8f)},
                            {"PITCH", palette::Turquoise.WithAlpha(0.7f)}};

    // The camera rig follows the clock; the camera under it shows the lane from the playhead up.
    Node& rig = container.CreateChild("RecorderCamera");
    rig.SetLayer(LaneLayer);
    recorder._recorderCamera = &rig;
    // The lane's view begins where the keyboard's share of the screen ends; both limits are
    // fractions of the screen's height.
    constexpr float laneBottom = KeyboardScene::ScreenShare;
    // The lane ends under the player page's header, so no bar shows through it.
    constexpr float laneTop = 1 - PlayerHeaderHeight / 720.f;
    // Height in pixels on a screen 720 high, the same base that the header's height is divided by.
    const float laneHeightPx = 720.f * (laneTop - laneBottom);
    // Pixels a world unit at the keys' back, where the lane meets them, so the columns line up.
    float pxPerUnit = 256;
    if (engine::Camera* kc = org.cameraKeyboard) {
        const float top = KeyboardScene::WhiteHeight / 2;
        // Projects two points four world units apart along the keys and divides their distance on
        // screen by four; 1024 pixels apart would give 256 a unit.
        const float a = kc->WorldToScreenPoint({0, top, 0}).x;
        const float b = kc->WorldToScreenPoint({0, top, -4}).x;
        if (std::fabs(a - b) > 1) pxPerUnit = std::fabs(a - b) / 4;
        // Takes the lane's layer out of this camera's mask, and out of the main camera's below, so
        // that neither of them draws the notes a second time in its own perspective.
        kc->cullingMask &= ~(1 << LaneLayer);
    }
    if (ctx.camera) ctx.camera->cullingMask &= ~(1 << LaneLayer);
    // An orthographic size is half the view's height in world units: 512 pixels at 256 a unit give
    // 1, a view two units high.
    const float orthoSize = laneHeightPx / (2 * pxPerUnit);
    // The full height of the view turned into song time, because the time axis runs up the screen.
    const float visibleSeconds = 2 * orthoSize / LaneUnitsPerSecond;

    Node& camNode = rig.CreateChild("LaneCamera");
    // The camera's centre lies half a view ahead of CameraLead, which puts the CameraLead position
    // exactly on the lower edge of the lane.
    camNode.SetLocalPosition({OrgRecordManager::CameraLead + visibleSeconds / 2, 0, 0});
    Vector3 p = camNode.Position();
    // The height is set in world space, since the container is turned. At 6 above the floor the
    // lane lies between the clip planes of 0.1 and 20.
    p.y = 6;
    camNode.SetPosition(p);
    // A world rotation, which replaces the tilt inherited from the container: the camera looks
    // straight down, with later time toward the top of the screen.
    camNode.SetRotation(engine::Quaternion::Euler(90, 90, 0));
    auto& cam = camNode.AddComponent<engine::Camera>();
    cam.orthographic = true;
    cam.orthographicSize = orthoSize;
    cam.rect = {0, laneBottom, 1, laneTop - laneBottom};
    cam.nearClipPlane = 0.1f;
    cam.farClipPlane = 20;
    // The lane is drawn over what is already there; clearing would wipe out the backdrop behind
    // it.
    cam.clearBackground = false;
    cam.cullingMask = 1 << LaneLayer;
    cam.depth = 5;
    // Starts off; LaneFrame enables it when the frame's alpha rises.
    cam.SetEnabled(false);

    // Guides: a faint line at every C, and the saffron line where the notes sound.
    auto guide = [&](const std::string& name, float localX, float y, Vector2 size, Vector2 pivot,
                     engine::Color color) {
        Node& g = rig.CreateChild(name);
        g.SetLayer(LaneLayer);
        g.SetLocalPosition({localX, y, 0});
        auto& s = g.AddComponent<engine::SpriteRenderer>();
        s.size = size;
        s.pivot = pivot;
        s.color = color;
        // Far below the event rules' -1, so these lines stay behind the rules and do not cross
        // them.
        s.sortingOrder = -1000;
    };
    // Steps by an octave of twelve keys: 1, 13, 25 and so on.
    for (int keyId = 1; keyId <= KeyboardRange::KeyCount; keyId += 12) {
        const float z = KeyboardScene::KeyZ(keyId) + KeyboardScene::WhiteGap / 2;
        // Converted to the container's y, which the rig shares as its child.
        const float y = container.InverseTransformPoint({0, 0, z}).y;
        // Starts 0.2 s below the view and is 0.6 s longer than it, so it also runs 0.4 s past the
        // top and neither end shows.
        guide("Guide", OrgRecordManager::CameraLead - 0.2f, y, {visibleSeconds + 0.6f, 0.012f}, {0, 0.5f},
              palette::Ivory.WithAlpha(0.10f));
    }
    // The keyboard spans z from 0 to minus its length, so a length of 8 has its middle at -4. The
    // line drawn there is 2 longer and sticks out by 1 at each end.
    const float middle = container.InverseTransformPoint({0, 0, -keyboardLength / 2}).y;
    guide("NowLine", OrgRecordManager::CameraLead, middle, {0.05f, keyboardLength + 2}, {0, 0.5f},
          palette::Saffron.WithAlpha(0.85f));

    // The lane's backdrop, behind the 3D content and over the page pattern.
    Image* backdrop = nullptr;
    if (ctx.backdropCanvas) {
        // Created fully transparent; LaneFrame writes its alpha from then on.
        backdrop = &CreateImage(*ctx.backdropCanvas, "LaneBackdrop", palette::NightLapis.WithAlpha(0));
        RectTransform& r = RectOf(backdrop->GetNode());
        r.anchorMin = {0, laneBottom};
        r.anchorMax = {1, laneTop};
        r.Stretch();
        // Set again after Stretch, so the image covers just the lane's band whatever Stretch does
        // to the anchors.
        r.anchorMin = {0, laneBottom};
        r.anchorMax = {1, laneTop};
        backdrop->raycastTarget = false;
    }
    auto& laneFrame = frame.AddComponent<LaneFrame>();
    laneFrame.animator = &frameAnimator;
    laneFrame.laneCamera = &cam;
    laneFrame.keyboardCamera = org.cameraKeyboard;
    laneFrame.backdrop = backdrop;
}

// The player page: a header with the way back, the song's progress and time left, the author of
// an online song or the actions on a local one, and the training button.
void BuildPlayerPage(AppContext& ctx, OrgRecordManager& recorder, OrgManager& org) {
    // Without a pages layer there is no player page, and the recorder's page pointers stay as they
    // were.
    if (!ctx.pages) return;
    engine::Scene& scene = ctx.scene;
    Node& page = CreateUiNode(scene, "GamePlayerPage", ctx.pages);
    RectOf(page).Stretch();
    page.AddComponent<GamePlayerPage>();
    auto& ui = page.AddComponent<UIPlayer>();
    recorder.uiPlayer = &ui;

    Image& header = CreateImage(page, "Header", palette::Panel.WithAlpha(0.94f));
    RectOf(header.GetNode()).Place({0.5f, 1}, {1280, PlayerHeaderHeight}, {0, 0}, {0.5f, 1});
    header.shadowSpread = 14;
    header.shadowColor = {0, 0, 0, 0.35f};
    Node& h = header.GetNode();

    Button& back =
        IconButton(ctx, h, "BackButton", icons::Back, palette::PanelRaised, palette::Ivory, {56, 56});
    RectOf(back.GetNode()).Place({0, 0.5f}, {56, 56}, {16, 2}, {0, 0.5f});
    // The way back is chosen at the click and not here, because the current clip changes from song
    // to song while the page stays the same.
    back.onClick.AddListener([&recorder] {
        if (recorder.currentClip.asOnlineClip)
            recorder.BackToOnlinePage();
        else
            recorder.BackToOrg();
    });

    // Progress along the header's foot.
    Image& track = CreateImage(h, "ProgressTrack", palette::NightLapis);
    RectOf(track.GetNode()).Place({0.5f, 0}, {1280, 6}, {0, 0}, {0.5f, 0});
    track.raycastTarget = false;
    Image& fill = CreateImage(track.GetNode(), "Progress", palette::Saffron);
    RectOf(fill.GetNode()).Place({0, 0.5f}, {1280, 6}, {0, 0}, {0, 0.5f});
    fill.raycastTarget = false;
    // The pivot is on the left edge, so the x scale is the share played: 0.25 draws 320 of the
    // 1280 units, growing to the right.
    fill.GetNode().SetLocalScale({0, 1, 1});
    recorder._progress_handler = &fill.GetNode();

    Text& remaining = CreateText(h, "TimeLeft", "-0:00", palette::ButtonSize, palette::Ivory);
    remaining.alignment = TextAnchor::MiddleLeft;
    remaining.wrap = false;
    remaining.bold = true;
    RectOf(remaining.GetNode()).Place({0, 0.5f}, {110, 40}, {88, 2}, {0, 0.5f});
    recorder._progress_timer = &remaining;

    // Training.
    Button& training = CreateButton(h, "TrainingButton", ctx.Shape("تمرین"), palette::Turquoise,
                                    palette::TextOnLight, palette::BodySize, 22);
    RectOf(training.GetNode()).Place({1, 0.5f}, {132, 48}, {-18, 2}, {1, 0.5f});
    training.onClick.AddListener([&ui] { ui.TrainingMode(); });
    org.trainingModeButton = &training;

    // The song as a sound file, for any song.
    Button& save = CreateButton(h, "ExportButton", ctx.Shape("ذخیرهٔ صدا"), palette::PanelRaised,
                                palette::Ivory, palette::BodySize, 22);
    // The header is filled from the right edge: training takes 18 to 150, this button 164 to 304,
    // and the local panel starts at 316. Widening one means moving those to its left.
    RectOf(save.GetNode()).Place({1, 0.5f}, {140, 48}, {-164, 2}, {1, 0.5f});
    save.onClick.AddListener([] { ExportWindow::showDialog(); });

    // Local song: remove (and, later, the upload of the sharing pages beside it).
    Node& local = CreateUiNode(scene, "UploadMusicPanel", &h);
    RectOf(local).Place({1, 0.5f}, {300, 56}, {-316, 2}, {1, 0.5f});
    Button& remove = CreateButton(local, "RemoveButton", ctx.Shape("حذف"), palette::Pomegranate,
                                  palette::Ivory, palette::BodySize, 22);
    RectOf(remove.GetNode()).Place({1, 0.5f}, {108, 48}, {0, 0}, {1, 0.5f});
    remove.onClick.AddListener([&recorder] { recorder.RemoveClip(); });
    // The page component was added before these buttons existed, so it is fetched again to receive
    // them. It shows or hides the remove button when it opens and presses the back button for the
    // back key.
    page.GetComponent<GamePlayerPage>()->removeButton = &remove.GetNode();
    page.GetComponent<GamePlayerPage>()->backButton = &back;
    recorder._uploadMusicPanel = &local;

    // Online song: who played it and how it is rated.
    Node& online = CreateUiNode(scene, "OnlineMusicPanel", &h);
    RectOf(online).Place({0.5f, 0.5f}, {520, 64}, {-40, 2});
    Node& avatar = CreateUiNode(scene, "Avatar", &online);
    RectOf(avatar).Place({1, 0.5f}, {52, 52}, {0, 0}, {1, 0.5f});
    CreateImage(avatar, "Frame", palette::PanelRaised, 26).raycastTarget = false;
    ui.avatar = &avatar;
    Text& title = CreateText(online, "Title", "", palette::BodySize, palette::Ivory);
    title.alignment = TextAnchor::UpperRight;
    title.wrap = false;
    RectOf(title.GetNode()).Place({1, 1}, {420, 30}, {-64, -2}, {1, 1});
    ui.title = &title;
    Text& nick = CreateText(online, "Nickname", "", palette::SmallSize, palette::IvoryMuted);
    nick.alignment = TextAnchor::LowerRight;
    nick.wrap = false;
    RectOf(nick.GetNode()).Place({1, 0}, {300, 26}, {-64, 4}, {1, 0});
    ui.nickname = &nick;
    Image& starsBack = CreateImage(online, "StarsBack", palette::IvoryMuted.WithAlpha(0.25f), 3);
    RectOf(starsBack.GetNode()).Place({0, 0}, {100, 8}, {0, 10}, {0, 0});
    Image& stars = CreateImage(starsBack.GetNode(), "Stars", palette::Saffron, 3);
    RectOf(stars.GetNode()).Stretch();
    stars.type = Image::Type::Filled;
    stars.fillMethod = Image::FillMethod::Horizontal;
    // Empty until a rating is set; the horizontal fill takes a share of the width, so 0.6 shows 60
    // of the 100 units.
    stars.fillAmount = 0;
    ui.starsImage = &stars;
    recorder._onlineMusicPanel = &online;

    page.SetActive(false); // the menu opens it
}

// Keeps one node shown exactly while another is.
class ShownWith : public engine::Component {
  public:
    void Set(Node& leader, Node& follower) {
        lead = &leader;
        follow = &follower;
    }
    void LateUpdate() override {
        // Compares the nodes' own flags and calls SetActive only when they differ, so an unchanged
        // pair costs nothing more.
        if (lead && follow && follow->ActiveSelf() != lead->ActiveSelf())
            follow->SetActive(lead->ActiveSelf());
    }

  private:
    Node* lead = nullptr;
    Node* follow = nullptr;
};

// The recorder's own controls, while no instrument panel hands in its record: a pill at the
// top of the "Game" page with the record button (its sign turns into a stop square while
// recording), the take's time, the play button, and the way to the player's songs and files.
void BuildRecorderControls(AppContext& ctx, RecorderPanel& panel) {
    if (!ctx.pages) return;
    Node* game = ctx.pages->Find("Game");
    // The controls belong to the "Game" page; without it nothing is built and the panel's pointers
    // stay empty.
    if (!game) return;
    engine::Scene& scene = ctx.scene;
    Image& pill = CreateImage(*game, "RecorderControls", palette::Panel.WithAlpha(0.92f), 34);
    RectOf(pill.GetNode()).Place({0.5f, 1}, {420, 68}, {0, -18}, {0.5f, 1});
    pill.shadowSpread = 14;
    pill.shadowColor = {0, 0, 0, 0.35f};
    Node& p = pill.GetNode();

    Button& record = CreateButton(p, "RecordButton", "", palette::Pomegranate, palette::Ivory, 24, 26);
    RectOf(record.GetNode()).Place({0, 0.5f}, {52, 52}, {10, 0}, {0, 0.5f});
    Image& sign = CreateImage(record.GetNode(), "Sign", palette::Ivory);
    sign.sprite = "icons/rec-record.png";
    sign.raycastTarget = false;
    RectOf(sign.GetNode()).Place({0.5f, 0.5f}, {22, 22});
    auto& anim = record.GetNode().AddComponent<engine::Animator>();
    anim.AddState("Normal", 0.2f, engine::AnimatorPose{1, {1, 1, 1}, {}});
    // Recording and RecordingBack name each other as next, so the button swells to 1.08 and
    // shrinks to 0.96 in turn until another state is played. Normal, the default, holds it still.
    auto& grow = anim.AddState("Recording", 0.5f, engine::AnimatorPose{1, {1.08f, 1.08f, 1}, {}});
    grow.from = engine::AnimatorPose{1, {0.96f, 0.96f, 1}, {}};
    grow.next = "RecordingBack";
    auto& shrink = anim.AddState("RecordingBack", 0.5f, engine::AnimatorPose{1, {0.96f, 0.96f, 1}, {}});
    shrink.from = engine::AnimatorPose{1, {1.08f, 1.08f, 1}, {}};
    shrink.next = "Recording";
    anim.SetDefaultState("Normal");

    Button& play =
        CreateButton(p, "PlayButton", icons::Play, palette::Turquoise, palette::TextOnLight, 22, 26);
    // Same place and size as the record button, which is why it starts hidden: the two are meant
    // to take turns.
    RectOf(play.GetNode()).Place({0, 0.5f}, {52, 52}, {10, 0}, {0, 0.5f});
    play.GetNode().SetActive(false);

    // Beside the play button of a saved take: back to the record button without playing it.
    Button& dismiss =
        CreateButton(p, "DismissButton", icons::Close, palette::PanelRaised, palette::IvoryMuted, 16, 14);
    RectOf(dismiss.GetNode()).Place({0, 0.5f}, {28, 28}, {58, 14}, {0, 0.5f});
    dismiss.onClick.AddListener([] {
        if (OrgRecordManager::P) OrgRecordManager::P->ResetRecorderButton();
    });
    // Kept on the pill and not on the dismiss button, so it does not depend on the node that it
    // switches on and off.
    p.AddComponent<ShownWith>().Set(play.GetNode(), dismiss.GetNode());

    Text& time = CreateText(p, "Timer", "REC", palette::ButtonSize, palette::Ivory);
    time.bold = true;
    time.wrap = false;
    time.alignment = TextAnchor::MiddleLeft;
    RectOf(time.GetNode()).Place({0, 0.5f}, {100, 40}, {74, 0}, {0, 0.5f});

    Button& songs = CreateButton(p, "SongsButton", ctx.Shape("موسیقی‌های من"),
                                 palette::PanelRaised, palette::Ivory, palette::SmallSize + 1, 22);
    RectOf(songs.GetNode()).Place({1, 0.5f}, {126, 44}, {-76, 0}, {1, 0.5f});
    songs.onClick.AddListener([] { SongsWindow::ShowSongs(); });
    Button& file = CreateButton(p, "OpenMidiButton", "MIDI", palette::PanelRaised, palette::Saffron,
                                palette::SmallSize, 22);
    RectOf(file.GetNode()).Place({1, 0.5f}, {58, 44}, {-10, 0}, {1, 0.5f});
    file.onClick.AddListener([] { SongsWindow::ShowMidiFiles(); });

    // Fills the same record an instrument panel would hand in, so the recorder needs no second
    // path for these controls.
    panel.timerText = &time;
    panel.recordButton = &record;
    panel.recordAnimator = &anim;
    panel.playButton = &play;
    panel.recordImageSign = &sign;
    panel.spriteSignRecord = "icons/rec-record.png";
    panel.spriteSignStop = "icons/rec-stop.png";
    (void)scene;
}

// Sets a slot only when it is empty, so a function that another part stored earlier is kept. F is
// deduced from both arguments, which is why callers wrap their lambdas in the slot's exact
// std::function type.
template <class F> void FillIfEmpty(F& slot, F value) {
    if (!slot) slot = std::move(value);
}

} // namespace

// Puts the recorder together in a fixed order: the keyboard, the recorder itself, the views that
// need both, the controls, and last the seams.
void BuildRecorder(AppContext& ctx) {
    // Inside the scene's build no OnCreate has run yet, so the keyboard is found, not asked for.
    OrgManager* org = ctx.scene.FindObjectOfType<OrgManager>();
    // The lane and the player page both take the keyboard by reference, so without one nothing is
    // built and the error is logged.
    if (!org) {
        ctx.world.Log(engine::LogLevel::Error, "no keyboard: the recorder is not built");
        return;
    }
    engine::Scene& scene = ctx.scene;
    Node& node = scene.CreateNode("Recorder");
    // Needs either the pages layer or the UI canvas, as the second is dereferenced when the first
    // is null.
    Node& border = CreateImage(ctx.pages ? *ctx.pages : *ctx.uiCanvas, "RecorderBorder",
                               palette::Pomegranate.WithAlpha(0.9f), 6)
                       .GetNode();
    {
        // A red frame around the keyboard while a take records.
        Image& frame = *border.GetComponent<Image>();
        frame.outline = 4;
        frame.raycastTarget = false;
        // The keyboard's share of a screen 720 high plus 4, so a share of 0.5 would give 364; it
        // stands on the bottom edge.
        RectOf(border).Place({0.5f, 0}, {1276, 720 * KeyboardScene::ScreenShare + 4}, {0, 0}, {0.5f, 0});
    }
    auto& recorder = node.AddComponent<OrgRecordManager>();
    recorder.recorderBorader = &border;
    border.SetActive(false);
    // Ten minutes: a whole performance, and a file of a few hundred kilobytes at most.
    recorder.maxRecordClipLenght = 600;
    // Registered under the OrgRecorderLink type, so other parts can ask the registry for that
    // instead of for the recorder's class.
    ctx.services.Provide<OrgRecorderLink>(recorder);

    BuildLane(ctx, recorder, *org);
    BuildPlayerPage(ctx, recorder, *org);
    SongsWindow::Build(ctx);
    ExportWindow::Build(ctx);

    // The recorder's controls: the instrument panel's when it handed them in, ours otherwise.
    RecorderPanel& panel = ctx.services.Get<RecorderPanel>();
    Scrollbar* scroll = nullptr;
    if (ctx.pages)
        if (Node* s = ctx.pages->Find("Game/KeyboardScrollbar")) scroll = s->GetComponent<Scrollbar>();
    // The record button decides for the whole set: if it is missing, all the recorder's controls
    // are built here. The scroll bar is tested separately below, since a panel may bring buttons
    // but no bar.
    if (!panel.recordButton) BuildRecorderControls(ctx, panel);
    if (!panel.keyboardScrollbar) panel.keyboardScrollbar = scroll;
    if (scroll)
        scroll->onValueChanged.AddListener([&recorder](float v) { recorder.OnChangeKeyboardScroll(v); });

    auto& seams = ctx.services.Get<OrgRecordManager::Seams>();
    FillIfEmpty(seams.toast, std::function<void(const std::string&, float)>(
                                 [](const std::string& t, float s) { ToastSystem::Toast(t, s); }));
    FillIfEmpty(seams.updateDialog, std::function<void(const std::string&)>(
                                        [](const std::string& t) { UpdateWindow::showDialog(t); }));
    FillIfEmpty(seams.yesNoDialog, std::function<void(const std::string&, std::function<void()>)>(
                                       [](const std::string& t, std::function<void()> yes) {
                                           YesNoWindow::showDialog(t, std::move(yes), {}, false);
                                       }));
    // The routine is moved through, so the work is handed over to the loading screen and not kept
    // here.
    FillIfEmpty(seams.loading, std::function<engine::Routine(engine::Routine)>([](engine::Routine work) {
                    return LoadingSystem::IELoading(std::move(work), false);
                }));
    FillIfEmpty(seams.openPage, std::function<void(const std::string&)>(
                                    [](const std::string& p) { MenuManager::StaticOpenPage(p); }));
    FillIfEmpty(seams.goToOffline, std::function<void()>([] {
                    if (MenuManager::p) MenuManager::p->GoToOffline();
                }));
    if (scroll) {
        auto& tween = scroll->GetNode().AddComponent<KeyboardScrollTween>();
        tween.scrollbar = scroll;
        // Idle until GlideTo enables it. If another part has already set the seam, this tween
        // simply stays off.
        tween.SetEnabled(false);
        FillIfEmpty(seams.setKeyboardScroll,
                    std::function<void(float)>([&tween](float v) { tween.GlideTo(v); }));
    }
    FillIfEmpty(seams.isLogin, std::function<bool()>([] { return OrgNetworkManager::isLogin(); }));
    FillIfEmpty(seams.myAccountId, std::function<int64_t()>([] { return OrgNetworkManager::accountId(); }));
    // Until the buy window of the rewards comes: the price asked and paid in coins, plainly.
    FillIfEmpty(seams.buyDialog, std::function<void(int, const std::string&, std::function<void()>)>(
                                     [](int coins, const std::string& text, std::function<void()> bought) {
                                         const std::string ask = text + "\n" + std::to_string(coins) + " سکه";
                                         // The coins are taken only after a yes, and the purchase
                                         // goes through only when UseCoin succeeds. Price and
                                         // callback are captured by value because the answer
                                         // arrives after this function has returned.
                                         YesNoWindow::showDialog(ask, [coins, bought] {
                                             if (GameManager::UseCoin(coins))
                                                 bought();
                                             else
                                                 ToastSystem::Toast("سکه کافی نیست", 3);
                                         });
                                     }));
    // Any one of the three start settings is enough to ask for a song at startup.
    if (!ctx.settings.startMidi.empty() || !ctx.settings.startMidiText.empty() ||
        !ctx.settings.startFile.empty()) {
        // Read during the build; a song that cannot be read is logged and the recorder goes on
        // without it.
        auto clip = StartupSong::Read(ctx.settings);
        if (clip)
            node.AddComponent<StartupSong>().clip = *std::move(clip);
        else
            ctx.world.Log(engine::LogLevel::Error, clip.Error().message);
    }
    auto& menu = ctx.services.Get<MenuManager::Seams>();
    // Lets the menu put the record button back without knowing the recorder; the reference holds
    // while the recorder's node lives.
    FillIfEmpty(menu.resetRecorderButtons,
                std::function<void()>([&recorder] { recorder.ResetRecorderButton(); }));
}

} // namespace navaz
