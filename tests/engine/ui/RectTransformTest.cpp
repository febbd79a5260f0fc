/*
 * Checks how anchors, pivot, size and offset become a rectangle in canvas space, first from a
 * table and then under an ancestor's scale, position or animator pose. Nodes are made inside the
 * Build callback and kept as raw pointers; the rectangles are read once Build has run a frame. The
 * later numbers take a canvas of 1280 x 720 with y pointing up, so its centre is (640, 360). The
 * last test also sends raycasts through the event system, to show that hits follow the drawn
 * place.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"

#include "UiFixture.h"

namespace {

using engine::Rect;
using engine::Vector2;
using engine::ui::RectOf;

struct RectCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    Rect expected; // canvas space, inside a parent at (100, 50) of 400 x 200
};

// UiFixture already derives from the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class RectMath : public UiFixture, public ::testing::WithParamInterface<RectCase> {};

TEST_P(RectMath, ChildRectFromAnchorsPivotSizeAndOffset) {
    const RectCase& c = GetParam();
    engine::ui::RectTransform* child = nullptr;
    Build([&](engine::Node& canvas) {
        engine::Node& parent = engine::ui::CreateUiNode(canvas.GetScene(), "Parent", &canvas);
        // With no pivot given, the parent's lower-left corner lands on the offset (100, 50), and
        // the expected rectangles build on that.
        RectOf(parent).Place({0, 0}, {400, 200}, {100, 50});
        engine::Node& n = engine::ui::CreateUiNode(canvas.GetScene(), "Child", &parent);
        child = &RectOf(n);
        child->anchorMin = c.anchorMin;
        child->anchorMax = c.anchorMax;
        child->pivot = c.pivot;
        child->sizeDelta = c.sizeDelta;
        child->anchoredPosition = c.anchoredPosition;
    });
    Rect r = child->CanvasRect();
    EXPECT_NEAR(r.x, c.expected.x, 1e-3) << c.what;
    EXPECT_NEAR(r.y, c.expected.y, 1e-3) << c.what;
    EXPECT_NEAR(r.width, c.expected.width, 1e-3) << c.what;
    EXPECT_NEAR(r.height, c.expected.height, 1e-3) << c.what;
}

// Where two anchors coincide on an axis, sizeDelta is the size itself; where they are apart, it is
// added to the span between them. With insets the width is 400 - 20 = 380, and half of the 20 goes
// to each side, so x is 110. For the top-right corner the anchor is (500, 250), the offset moves
// the pivot to (495, 245), and taking off the full size gives (445, 215).
INSTANTIATE_TEST_SUITE_P(
    Anchors, RectMath,
    ::testing::Values(
        RectCase{
            "centred fixed size", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 40}, {}, {250, 130, 100, 40}},
        RectCase{"stretched fills parent", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {}, {100, 50, 400, 200}},
        RectCase{
            "stretched with insets", {0, 0}, {1, 1}, {.5f, .5f}, {-20, -10}, {0, 0}, {110, 55, 380, 190}},
        RectCase{"top-right corner, pivot at corner",
                 {1, 1},
                 {1, 1},
                 {1, 1},
                 {50, 30},
                 {-5, -5},
                 {445, 215, 50, 30}},
        RectCase{"bottom-left, offset", {0, 0}, {0, 0}, {0, 0}, {60, 20}, {10, 10}, {110, 60, 60, 20}},
        RectCase{"top strip", {0, 1}, {1, 1}, {.5f, 1}, {0, 40}, {}, {100, 210, 400, 40}},
        RectCase{"left half", {0, 0}, {.5f, 1}, {0, .5f}, {0, 0}, {}, {100, 50, 200, 200}},
        RectCase{"pivot moves the rect, not the anchor",
                 {.5f, .5f},
                 {.5f, .5f},
                 {0, 0},
                 {100, 40},
                 {},
                 {300, 150, 100, 40}}),
    [](const ::testing::TestParamInfo<RectCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(UiFixture, ScaleAndLocalPositionOfAParentCarryToChildren) {
    engine::ui::RectTransform* child = nullptr;
    engine::Node* window = nullptr;
    Build([&](engine::Node& canvas) {
        window = &engine::ui::CreateUiNode(canvas.GetScene(), "Window", &canvas);
        RectOf(*window).Place({.5f, .5f}, {400, 200});
        engine::Node& n = engine::ui::CreateUiNode(canvas.GetScene(), "Button", window);
        child = &RectOf(n);
        child->Place({1, 0}, {100, 50}, {}, {1, 0}); // bottom-right corner of the window
    });
    EXPECT_EQ(child->CanvasRect(), Rect(740, 260, 100, 50));
    // A window opening from 0.5 scale about its centre, slid up 12 px.
    window->SetLocalScale({0.5f, 0.5f, 1});
    window->SetLocalPosition({0, 12, 0});
    // The window shrinks to 200 x 100 about (640, 360), so its right edge is at 740 and its bottom
    // at 310 + 12 = 322; the child keeps to that corner at half its size.
    EXPECT_EQ(child->CanvasRect(), Rect(690, 322, 50, 25));
    EXPECT_TRUE(child->ContainsCanvasPoint({700, 330}));
    EXPECT_FALSE(child->ContainsCanvasPoint({745, 330}));
}

TEST_F(UiFixture, AnAnimatorsPoseMovesFadesAndHidesUiWhereItIsHit) {
    engine::Node* page = nullptr;
    engine::ui::Button* button = nullptr;
    Build([&](engine::Node& canvas) {
        page = &engine::ui::CreateUiNode(canvas.GetScene(), "Page", &canvas);
        RectOf(*page).Stretch();
        button = &engine::ui::CreateButton(*page, "Ok", "ok", engine::Color(1, 1, 1), engine::Color(0, 0, 0));
        RectOf(button->GetNode()).Place({.5f, .5f}, {200, 100});
        auto& a = page->AddComponent<engine::Animator>();
        a.AddState("Shown", 0, engine::AnimatorPose{1, {0.5f, 0.5f, 1}, {0, 100, 0}});
        a.AddState("Gone", 0, engine::AnimatorPose{0, {1, 1, 1}, {}});
    });
    // Half size about the page's centre, then 100 px up.
    EXPECT_EQ(RectOf(button->GetNode()).CanvasRect(), Rect(590, 435, 100, 50));
    EXPECT_EQ(page->LocalPosition(), engine::Vector3()) << "the pose is not copied into the transform";
    engine::ui::Graphic* hit = Events().Raycast({640, 460});
    EXPECT_TRUE(hit && &hit->GetNode() == &button->GetNode()) << "hit where it is drawn";
    EXPECT_EQ(Events().Raycast({640, 360}), nullptr) << "nothing where the button would be at rest";
    // This pose has full scale and no offset, which puts the button back under (640, 360), so only
    // its zero alpha can explain the miss.
    page->GetComponent<engine::Animator>()->Play("Gone");
    Frame();
    EXPECT_EQ(Events().Raycast({640, 360}), nullptr) << "a page faded out by its pose takes no touches";
}

} // namespace
