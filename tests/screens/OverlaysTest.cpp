/*
 * Drives the toasts, the loading bar, the black fade, the page changes, the tutorial steps and the
 * pointing hand, and checks what they hold after a measured stretch of game time. Frames advances
 * the scene by a count and Seconds by a duration, at 0.025 s a frame, so the expected values
 * follow from speeds and lifetimes. A test first gets the scene going with Frames, then calls a
 * system, advances time and reads the result. The order and length of the waits matter, because a
 * check often falls between two timed events.
 */
#include "ScreensFixture.h"
#include <cmath>

#include "engine/Animator.h"
#include "engine/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "screens/FadeSystem.h"
#include "screens/HandTutorial.h"
#include "screens/LoadingSystem.h"
#include "screens/Page.h"
#include "screens/ToastItem.h"
#include "screens/ToastSystem.h"
#include "screens/TutorialManager.h"

using navaz::LoadingSystem;
using navaz::ToastItem;
using navaz::ToastSystem;

namespace {

// Walks the children in order, so index 0 is the top slot. A node already marked destroyed can
// still be among the children and is skipped. The pointers are borrowed: take the list again once
// a toast has left, as an old entry may be gone.
std::vector<ToastItem*> Toasts(engine::Node& stack) {
    std::vector<ToastItem*> out;
    for (int i = 0; i < stack.ChildCount(); ++i)
        if (auto* t = stack.GetChild(i)->GetComponent<ToastItem>(); t && !stack.GetChild(i)->IsDestroyed())
            out.push_back(t);
    return out;
}

// Sets the flag only after the wait has passed, so a test can tell a finished process from one
// still running. The flag is held by reference and has to outlive the routine.
engine::Routine Wait(double seconds, bool& done) {
    co_await engine::WaitForSeconds(seconds);
    done = true;
}

// Sits on a page's node and counts the calls made through the interface, which lets a test tell
// one notification from none or two.
struct Opened : engine::Component, navaz::IOnOpendPage {
    int count = 0;
    void OnOpendPage() override { ++count; }
};

} // namespace

using OverlaysTest = ScreensFixture;

TEST_F(OverlaysTest, ToastsStackDownwardsAndSlideUpIntoTheGap) {
    Frames(1);
    ToastSystem::Toast("اینترنت خود را فعال نمایید", 3);
    Frames(20); // half a second apart
    ToastSystem::Toast("نیاز به سطح 2", 3);
    Frames(20);
    ToastSystem::Toast("آواتار با موفقیت ثبت شد", 3);
    engine::Node& stack = screens.toasts->GetNode();
    auto toasts = Toasts(stack);
    ASSERT_EQ(toasts.size(), 3u);
    EXPECT_EQ(screens.toasts->counter, 3);
    EXPECT_EQ(toasts[2]->textUi->text, engine::ui::UiContext::Shape("آواتار با موفقیت ثبت شد"));
    Frames(1);
    EXPECT_GT(toasts[2]->_yPos, 50); // starts above its slot
    Seconds(1.5);
    // Slot i lies at -55 × i: y grows upwards, so a lower toast has a more negative value.
    const float slots[] = {0, -55, -110};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(toasts[i]->targetY, slots[i]);
        EXPECT_NEAR(toasts[i]->_yPos, slots[i], 1.0) << i;
    }
    // The first leaves after 3 s and a 1 s fade; the others take its place.
    Seconds(1.7);
    // The list is taken anew because the first toast is gone. From here index 0 is the former
    // second toast and index 1 the former third.
    toasts = Toasts(stack);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(screens.toasts->counter, 2);
    EXPECT_EQ(toasts[0]->targetY, 0);
    EXPECT_EQ(toasts[1]->targetY, -55);
    Seconds(0.25);
    // The third toast has left -110 for -55 and must have covered more than 20 of those 55 units,
    // which shows a slide under way.
    EXPECT_GT(toasts[1]->_yPos, -90); // on its way up
    Seconds(2);
    EXPECT_TRUE(Toasts(stack).empty());
    EXPECT_EQ(screens.toasts->counter, 0);
}

// A short notice below a long one leaves first; the long one stays in its slot on screen.
TEST_F(OverlaysTest, AToastLeavingFromBelowLeavesTheOneAboveInItsSlot) {
    Frames(1);
    ToastSystem::Toast("اینترنت خود را فعال نمایید", 3);
    ToastSystem::Toast("نیاز به سطح 2", 1);
    ToastSystem::Toast("آواتار با موفقیت ثبت شد", 3);
    engine::Node& stack = screens.toasts->GetNode();
    auto toasts = Toasts(stack);
    ASSERT_EQ(toasts.size(), 3u);
    // The short toast lives 1 + 1 = 2 s and the long ones 3 + 1 = 4 s, so at 2.2 s just the middle
    // one is gone.
    Seconds(2.2); // the short one has faded
    auto left = Toasts(stack);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], toasts[0]);
    EXPECT_EQ(left[0]->targetY, 0);
    EXPECT_EQ(left[1]->targetY, -55);
    // This brings the time to 3.7 s, enough for the slide to settle and still short of the 4 s at
    // which the long toasts go.
    Seconds(1.5);
    EXPECT_NEAR(left[0]->_yPos, 0, 1.0);
    EXPECT_NEAR(left[1]->_yPos, -55, 1.0);
    // A new one takes the next free slot.
    ToastSystem::Toast("نیاز به سطح 2", 1);
    EXPECT_EQ(Toasts(stack).back()->targetY, -110);
}

// The process ends at 1.0 s and the full bar stays until about 1.2 s. The checks at roughly 1.08 s
// and 1.28 s fall on either side of that.
TEST_F(OverlaysTest, FakeLoadingShowsAFullBarForAFifthOfASecond) {
    Frames(1);
    LoadingSystem& loading = *screens.loading;
    bool done = false;
    loading.Loading(Wait(1.0, done), {}, true);
    Frames(1);
    EXPECT_TRUE(loading.Shown());
    Seconds(0.9);
    // Creeping towards 80 %.
    EXPECT_GT(loading.ShownProgress(), 0.3f);
    EXPECT_LT(loading.ShownProgress(), 0.8f);
    Seconds(0.15);
    ASSERT_TRUE(done);
    EXPECT_TRUE(loading.Shown());
    EXPECT_FLOAT_EQ(loading.ShownProgress(), 1.0f);
    // The bar is drawn by scaling its transform along x, so the scale has to match the reported
    // progress.
    EXPECT_FLOAT_EQ(loading.progressTransform->LocalScale().x, 1.0f);
    Seconds(0.2);
    EXPECT_FALSE(loading.Shown());

    // Without the flag it hides as the process ends.
    done = false;
    loading.Loading(Wait(0.5, done), {}, false);
    Seconds(0.5);
    // The extra frame gives the loading routine a turn after the process has ended, in case both
    // fall on the same step.
    Frames(1);
    ASSERT_TRUE(done);
    EXPECT_FALSE(loading.Shown());
}

TEST_F(OverlaysTest, RealProgressIsNotPulledBackByTheCreep) {
    Frames(1);
    LoadingSystem& loading = *screens.loading;
    bool done = false;
    loading.Loading(Wait(5, done));
    Frames(2);
    // 0.95 lies above the 80 % the creep heads for, so a creep that simply moved towards its goal
    // would drag the bar down during the next ten frames.
    loading.SetProgress(0.95f);
    Frames(10);
    EXPECT_FLOAT_EQ(loading.ShownProgress(), 0.95f);
    // Progress beyond the range is clamped: 7 is shown as 1.
    loading.SetProgress(7);
    EXPECT_FLOAT_EQ(loading.ShownProgress(), 1.0f);
}

// The speed is in alpha per second: 0.5 takes a black screen to half in 1 s and to clear in 2 s.
// The tolerance of 0.03 leaves room for two frames of 0.0125.
TEST_F(OverlaysTest, FadeRunsAtItsSpeedAndAClearFadeLetsTouchesThrough) {
    Frames(1);
    navaz::FadeSystem& fade = *screens.fade;
    int done = 0;
    fade.FadeOut(0.5f, [&] { ++done; });
    // With nothing to fade, the callback runs inside the call itself, before any frame. A caller
    // must be ready for that.
    EXPECT_EQ(done, 1); // already clear
    EXPECT_FALSE(fade._image->Enabled());
    fade.ForceFadeIn();
    EXPECT_TRUE(fade._image->Enabled());
    EXPECT_FLOAT_EQ(fade._image->color.a, 1);
    fade.FadeOut(0.5f, [&] { ++done; });
    Seconds(1);
    EXPECT_NEAR(fade.Level(), 0.5f, 0.03f);
    Seconds(1.05);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(fade.Level(), 0);
    EXPECT_FALSE(fade._image->Enabled());
}

// Black at once, and the fade under way goes on from there to its end.
TEST_F(OverlaysTest, ForcedBlackDuringAFadeLetsTheFadeFinish) {
    Frames(1);
    navaz::FadeSystem& fade = *screens.fade;
    fade.ForceFadeIn();
    int done = 0;
    fade.FadeOut(0.5f, [&] { ++done; });
    // Half a second at 0.5 per second takes the level from 1 to 0.75.
    Seconds(0.5);
    ASSERT_NEAR(fade.Level(), 0.75f, 0.03f);
    fade.ForceFadeIn();
    EXPECT_EQ(fade.Level(), 1);
    EXPECT_FLOAT_EQ(fade._image->color.a, 1);
    Seconds(1);
    EXPECT_NEAR(fade.Level(), 0.5f, 0.03f);
    Seconds(1.05);
    // The forced black neither drops the pending callback nor runs it early: it comes once, when
    // the resumed fade reaches clear.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(fade.Level(), 0);
    EXPECT_FALSE(fade._image->Enabled());

    // A fade to black reaches its end at once.
    fade.FadeIn(0.5f, [&] { ++done; });
    Seconds(0.5);
    fade.ForceFadeIn();
    // The callback of a fade to black that was cut short is due by the next frame, not within
    // ForceFadeIn.
    Frames(1);
    EXPECT_EQ(done, 2);
}

TEST_F(OverlaysTest, OpeningPagesShowsOneAndHidesTheRest) {
    engine::Node& enter = Node("PagesCanvas/EnterPage");
    engine::Node& menu = Node("PagesCanvas/MainMenu");
    // Added before the menu is opened, so that the opening reaches it.
    auto& opened = menu.AddComponent<Opened>();
    Frames(1); // the first page opens before the first frame
    EXPECT_TRUE(enter.ActiveSelf());
    screens.menu->OpenPage("MainMenu");
    EXPECT_EQ(opened.count, 1);
    EXPECT_TRUE(menu.ActiveSelf());
    EXPECT_TRUE(enter.ActiveSelf()); // hiding
    Seconds(0.3);
    EXPECT_FALSE(enter.ActiveSelf());
    // After a change prevPage holds the page just opened, here MainMenu, and not the one that was
    // left.
    EXPECT_EQ(screens.menu->prevPage, menu.GetComponent<navaz::Page>());

    // At level 1 the online page refuses with a toast and nothing changes.
    navaz::MenuManager::p->GoToOnline();
    EXPECT_TRUE(menu.ActiveSelf());
    EXPECT_EQ(screens.toasts->counter, 1);

    // An unknown name hides everything and shows nothing.
    screens.menu->OpenPage("NoSuchPage");
    Seconds(0.3);
    EXPECT_FALSE(menu.ActiveSelf());
    EXPECT_FALSE(enter.ActiveSelf());
}

TEST_F(OverlaysTest, TutorialStepsAreRememberedAndGrantXp) {
    Frames(1);
    for (const char* key : {"first_Menu", "first_Game_music", "Game_firstTouch", "Game_selectRitm"}) {
        auto* step = navaz::TutorialManager::GetTutorial(key);
        ASSERT_TRUE(step) << key;
        EXPECT_FALSE(step->done);
    }
    // Keys are matched by exact case, and a key that isn't found gives null.
    EXPECT_EQ(navaz::TutorialManager::GetTutorial("first_menu"), nullptr);
    auto* touch = navaz::TutorialManager::GetTutorial("Game_firstTouch");
    touch->earnXp = 5;
    touch->SetDone(true);
    // Finishing a step twice pays twice. The sum of 10 then meets the need of level 1 exactly,
    // which leaves 0 XP at level 2.
    touch->SetDone(true);
    EXPECT_EQ(navaz::GameManager::xp(), 0); // 10 needed at level 1: 5 + 5 is a level up
    EXPECT_EQ(navaz::GameManager::level(), 2);

    // The finished step is still done after Reset and a new Build, so its flag is read back from
    // what was stored. The steps are looked up again because the old pointer dates from before the
    // rebuild.
    navaz::SaveSystem::Reset();
    Build();
    Frames(1);
    EXPECT_TRUE(navaz::TutorialManager::GetTutorial("Game_firstTouch")->done);
    EXPECT_FALSE(navaz::TutorialManager::GetTutorial("Game_selectRitm")->done);
}

// The hand's pivot goes to the target's position plus the offset, whatever either pivot is.
TEST_F(OverlaysTest, HandPlaysItsGestureAndFollowsItsTarget) {
    engine::Scene& scene = world->GetScene();
    auto& canvas = engine::ui::CreateCanvas(scene, "HintCanvas", 50);
    engine::Node& target = engine::ui::CreateUiNode(scene, "RitmTab", &canvas.GetNode());
    engine::Node& hand = engine::ui::CreateUiNode(scene, "Hand", &canvas.GetNode());
    // The animator sits on a child of the hand, so the gesture has to be found below the hand's
    // own node.
    engine::Node& picture = engine::ui::CreateUiNode(scene, "Picture", &hand);
    auto& anim = picture.AddComponent<engine::Animator>();
    anim.AddState("Idle", 0);
    anim.AddState("Tap", 0.6f, {}, true);
    anim.AddState("LeftToRight", 1.0f, {}, true);
    auto& h = hand.AddComponent<navaz::HandTutorial>();
    h.type = navaz::HandTutorial::Type::LeftToRight;
    h.target = &target;
    Frames(2);
    EXPECT_TRUE(anim.IsInState("LeftToRight"));

    // The translation of the mapping is where the pivot lies on the canvas, which makes nodes with
    // different anchors and pivots comparable.
    auto pivot = [](engine::Node& n) { return engine::ui::RectTransform::Of(n)->Mapping().translation; };
    const struct {
        engine::Vector2 targetPivot, handPivot, at;
        engine::Vector3 offset;
        engine::Vector2 want;
    } cases[] = {
        {{0, 0}, {0.5f, 1}, {300, 200}, {}, {300, 200}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {300, 200}, {20, -30, 0}, {320, 170}},
        {{1, 1}, {0, 0}, {900, 500}, {20, -30, 0}, {920, 470}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        engine::ui::RectOf(target).Place({0, 0}, {80, 40}, c.at, c.targetPivot);
        // The hand is anchored to the centre and the target to the corner, so copying the target's
        // anchored position would land in the wrong place. The third case expects 900 + 20 and 500
        // - 30.
        engine::ui::RectOf(hand).Place({0.5f, 0.5f}, {64, 64}, {}, c.handPivot);
        h.offsetTarget = c.offset;
        Frames(1);
        EXPECT_NEAR(pivot(hand).x, c.want.x, 0.01);
        EXPECT_NEAR(pivot(hand).y, c.want.y, 0.01);
    }
}

// A key of the 3D keyboard is shown through the camera that draws its layer.
TEST_F(OverlaysTest, HandPointsAtA3DTargetWhereItsCameraShowsIt) {
    engine::Scene& scene = world->GetScene();
    constexpr int keyLayer = 8;
    auto& interfaceCamera = scene.CreateNode("InterfaceCamera").AddComponent<engine::Camera>();
    interfaceCamera.cullingMask = ~(1 << keyLayer);
    // Moved aside so that projecting through this camera, which doesn't draw the key's layer,
    // would give a clearly different point.
    interfaceCamera.GetNode().SetPosition({100, 0, 0});
    engine::Node& keyboardCamera = scene.CreateNode("KeyboardCamera");
    keyboardCamera.AddComponent<engine::Camera>().cullingMask = 1 << keyLayer;
    engine::Node& key = scene.CreateNode("Key 25");
    key.SetLayer(keyLayer);
    key.SetPosition({0, 0, 10});
    auto& canvas = engine::ui::CreateCanvas(scene, "HintCanvas", 50);
    engine::Node& hand = engine::ui::CreateUiNode(scene, "Hand", &canvas.GetNode());
    engine::ui::RectOf(hand).Place({0, 0}, {64, 64}, {}, {0.5f, 1});
    auto& h = hand.AddComponent<navaz::HandTutorial>();
    h.target = &key;
    Frames(2);
    const engine::Vector2 at = engine::ui::RectTransform::Of(hand)->Mapping().translation;
    // The key lies straight ahead of the keyboard camera, so it appears at the middle of a 1280 ×
    // 720 canvas.
    EXPECT_NEAR(at.x, 640, 0.01);
    EXPECT_NEAR(at.y, 360, 0.01);

    // The offset is in the target's world units: half the view's half height above the key.
    h.offsetTarget = {0, 10 * std::tan(30 * engine::Deg2Rad) / 2, 0};
    Frames(1);
    EXPECT_NEAR(engine::ui::RectTransform::Of(hand)->Mapping().translation.y, 540, 0.1);
}
