/*
 * Checks a scroll view's arithmetic mainly by calling its drag handlers and Step directly, so the
 * drag threshold plays no part and the test chooses the time step. The state that counts is the
 * content's vertical position: 0 shows the top of the list, 1000 - 300 = 700 its end, and it grows
 * as the content moves up. A drag goes through Press, Drag and OnEndDrag with one event record
 * handed along.
 */
#include "engine/ui/ScrollView.h"

#include <cmath>

#include "UiFixture.h"
#include "engine/ui/Scrollbar.h"

namespace {

using engine::Vector2;
using namespace engine::ui;

// A vertical list: viewport 400 x 300 at the centre, content 1000 high anchored at its top.
class ScrollMath : public UiFixture {
  protected:
    void SetUp() override {
        Build([&](engine::Node& canvas) {
            view = &CreateScrollView(canvas, "List", true, engine::Color(0, 0, 0));
            RectOf(view->GetNode()).Place({.5f, .5f}, {400, 300});
            view->content->sizeDelta = {0, 1000};
            bar = &CreateScrollbar(canvas, "Bar", engine::Color(0, 0, 0), engine::Color(1, 1, 1), true);
            RectOf(bar->GetNode()).Place({.5f, .5f}, {10, 300}, {210, 0});
            view->verticalScrollbar = bar;
            // Re-run OnEnable with the scrollbar linked, as scene code would set it before.
            view->SetEnabled(false);
            view->SetEnabled(true);
        });
    }
    float Y() const { return view->content->anchoredPosition.y; }
    // The delta is measured from the previous position, so it must be worked out before position
    // is overwritten. d is changed in place, which lets each call go on from where the last one
    // ended.
    void Drag(PointerEventData& d, float toY) {
        d.delta = {0, toY - d.position.y};
        d.position = {640, toY};
        view->OnDrag(d);
    }
    PointerEventData Press(float y) {
        PointerEventData d;
        d.fingerId = 1;
        d.position = d.pressPosition = {640, y};
        view->OnBeginDrag(d);
        return d;
    }

    ScrollView* view = nullptr;
    Scrollbar* bar = nullptr;
};

TEST_F(ScrollMath, DragMovesContentWithTheFinger) {
    PointerEventData d = Press(300);
    // Both results stay within 0 to 700, so they equal the finger's distance from the press: 420 -
    // 300 = 120, then 350 - 300 = 50.
    Drag(d, 420);
    EXPECT_FLOAT_EQ(Y(), 120);
    Drag(d, 350);
    EXPECT_FLOAT_EQ(Y(), 50);
    view->OnEndDrag(d);
    EXPECT_FALSE(view->Dragging());
}

TEST_F(ScrollMath, OffsetBringsContentBackInside) {
    struct Case {
        float contentY;
        float moveBy;
        float expectedOffset;
    };
    // Content 1000 in a 300 view: its position may range over 0..700.
    const Case cases[] = {{0, 0, 0}, {0, -50, 50}, {350, 0, 0}, {700, 0, 0}, {700, 30, -30}, {0, 900, -200}};
    for (const Case& c : cases) {
        view->content->anchoredPosition.y = c.contentY;
        EXPECT_FLOAT_EQ(view->CalculateOffset({0, c.moveBy}).y, c.expectedOffset)
            << "at " << c.contentY << " moved by " << c.moveBy;
    }
}

TEST_F(ScrollMath, ElasticEdgeResistsAndSpringsBack) {
    view->movementType = ScrollView::MovementType::Elastic;
    PointerEventData d = Press(300);
    Drag(d, 200); // pulls the top of the list down by 100 beyond its edge
    EXPECT_LT(Y(), 0);
    EXPECT_GT(Y(), -100) << "less than the finger moved";
    EXPECT_NEAR(Y(), -ScrollView::RubberDelta(100, 300), 1e-3);
    view->OnEndDrag(d);
    // With the speed left by the drag cleared, the spring alone brings the list back, over 40
    // steps of 0.025 s, one second in all.
    view->velocity = {};
    for (int i = 0; i < 40; ++i)
        view->Step(0.025f);
    EXPECT_NEAR(Y(), 0, 0.5f);
    // Rubber distance grows with the pull but never reaches the view size.
    EXPECT_LT(ScrollView::RubberDelta(100, 300), ScrollView::RubberDelta(200, 300));
    EXPECT_LT(ScrollView::RubberDelta(1e6f, 300), 300);
    EXPECT_FLOAT_EQ(ScrollView::RubberDelta(-100, 300), -ScrollView::RubberDelta(100, 300));
}

TEST_F(ScrollMath, ClampedStopsAtTheEdge) {
    view->movementType = ScrollView::MovementType::Clamped;
    PointerEventData d = Press(300);
    Drag(d, 100);
    EXPECT_FLOAT_EQ(Y(), 0);
    Drag(d, 1500);
    EXPECT_FLOAT_EQ(Y(), 700);
    view->OnEndDrag(d);
    // 2000 px/s for 0.025 s would carry the list 50 beyond its end.
    view->velocity = {0, 2000};
    view->Step(0.025f);
    EXPECT_FLOAT_EQ(Y(), 700);
    EXPECT_FLOAT_EQ(view->velocity.y, 0) << "hitting the edge ends the fling";
}

TEST_F(ScrollMath, InertiaDecaysByTheDecelerationRate) {
    view->movementType = ScrollView::MovementType::Clamped;
    view->content->anchoredPosition.y = 100;
    view->velocity = {0, 400};
    view->Step(0.5f);
    // The speed decays first and the reduced speed then moves the list: 400 * 0.135^0.5 is about
    // 147, so half a second adds about 73.5 to the 100.
    const float v1 = 400 * std::pow(0.135f, 0.5f);
    EXPECT_NEAR(view->velocity.y, v1, 1e-2);
    EXPECT_NEAR(Y(), 100 + v1 * 0.5f, 1e-2);
    // Per second the speed falls to the rate's share; below 1 px/s it stops.
    view->Step(1.0f);
    EXPECT_NEAR(view->velocity.y, v1 * 0.135f, 1e-2);
    // From about 19.8 the speed falls to 2.7 and then to 0.36, which is under 1 and becomes 0. The
    // list rests near 196, far from the edge at 700, so clamping does not affect the result.
    for (int i = 0; i < 20; ++i)
        view->Step(1.0f);
    EXPECT_EQ(view->velocity.y, 0);
    const float rest = Y();
    view->Step(1.0f);
    EXPECT_EQ(Y(), rest);
    view->inertia = false;
    view->velocity = {0, 400};
    view->Step(0.1f);
    EXPECT_EQ(Y(), rest) << "without inertia a lifted finger stops the list";
}

TEST_F(ScrollMath, FlingAfterADragKeepsTheFingersSpeed) {
    view->movementType = ScrollView::MovementType::Clamped;
    PointerEventData d = Press(300);
    for (int i = 1; i <= 10; ++i) {
        Drag(d, 300 + 10.0f * i); // 10 px per 0.025 s frame = 400 px/s
        view->Step(0.025f);
    }
    view->OnEndDrag(d);
    EXPECT_GT(view->velocity.y, 200);
    EXPECT_LT(view->velocity.y, 420);
    float before = Y();
    view->Step(0.025f);
    EXPECT_GT(Y(), before) << "the list coasts on after the finger lifts";
}

TEST_F(ScrollMath, WheelOverTheListScrollsItAndStopsAtTheEnds) {
    view->movementType = ScrollView::MovementType::Elastic;
    view->content->anchoredPosition.y = 100;
    EXPECT_TRUE(Events().Scroll({640, 360}, {0, -60})); // wheel towards the player: further down
    EXPECT_FLOAT_EQ(Y(), 160);
    // 160 - 600 would be -440, but the wheel is cut off at 0 even with elastic movement.
    Events().Scroll({640, 360}, {0, 600});
    EXPECT_FLOAT_EQ(Y(), 0) << "the top end holds, no rubber band";
    EXPECT_FALSE(Events().Scroll({50, 50}, {0, -60})) << "beside the list nothing scrolls";
    EXPECT_FLOAT_EQ(Y(), 0);
}

// The normalized value runs against the content position: 1 at 0, and 0 at 700. The bar's size is
// the visible share, 300 / 1000 = 0.3, and its value 0.5 puts the content at 350. No frame runs in
// between, so each side must update the other at once.
TEST_F(ScrollMath, NormalizedPositionAndScrollbarFollowEachOther) {
    view->movementType = ScrollView::MovementType::Clamped;
    view->content->anchoredPosition.y = 0;
    EXPECT_FLOAT_EQ(view->NormalizedPosition().y, 1) << "top of the list shown";
    view->SetNormalizedPosition({0, 0});
    EXPECT_FLOAT_EQ(Y(), 700);
    EXPECT_FLOAT_EQ(bar->Value(), 0);
    EXPECT_NEAR(bar->Size(), 0.3f, 1e-5);
    bar->SetValue(0.5f);
    EXPECT_FLOAT_EQ(Y(), 350);
}

} // namespace
