/*
 * Sends touches through the engine's input and checks which widget answers: the upper of two
 * overlapping buttons, a row inside a scrolled list, or one of three grouped toggles. Listeners
 * record clicks and value changes in plain variables, which the tests compare after a press, a
 * move or a lift. Input takes effect when the world steps, so a frame has to run before a result
 * is read.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Toggle.h"

namespace {

using engine::Color;
using engine::Vector2;
using namespace engine::ui;

// Two buttons at the same place; "Top" is the later sibling, so painted (and hit) first.
class Stacked : public UiFixture {
  protected:
    // Both buttons cover x 540 to 740 and y 310 to 410, so a tap at the centre could reach either,
    // while (20, 20) is outside both.
    void SetUp() override {
        Build([&](engine::Node& canvas) {
            bottom = &CreateButton(canvas, "Bottom", "", Color(0, 0, 1), Color::White());
            RectOf(bottom->GetNode()).Place({.5f, .5f}, {200, 100});
            top = &CreateButton(canvas, "Top", "", Color(1, 0, 0), Color::White());
            RectOf(top->GetNode()).Place({.5f, .5f}, {200, 100});
            bottom->onClick.AddListener([this] { ++bottomClicks; });
            top->onClick.AddListener([this] { ++topClicks; });
        });
    }
    Button* bottom = nullptr;
    Button* top = nullptr;
    int bottomClicks = 0;
    int topClicks = 0;
    const Vector2 centre{640, 360};
};

TEST_F(Stacked, TopmostElementTakesTheClick) {
    Tap(centre);
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(bottomClicks, 0);
    // Sibling order decides: bring the bottom one to the front.
    bottom->GetNode().SetAsLastSibling();
    Tap(centre);
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(bottomClicks, 1);
    Tap({20, 20});
    EXPECT_EQ(topClicks + bottomClicks, 2) << "a tap beside both hits nothing";
}

TEST_F(Stacked, ElementsThatCannotCatchLetTheTouchThrough) {
    struct Case {
        const char* what;
        std::function<void(Button&)> hide;
        std::function<void(Button&)> show;
    };
    // Each entry takes the top button out of the hit test in one way and then undoes exactly that,
    // since the entries share one pair of buttons.
    const Case cases[] = {
        {"inactive node", [](Button& b) { b.GetNode().SetActive(false); },
         [](Button& b) { b.GetNode().SetActive(true); }},
        {"disabled image", [](Button& b) { b.GetNode().GetComponent<Image>()->SetEnabled(false); },
         [](Button& b) { b.GetNode().GetComponent<Image>()->SetEnabled(true); }},
        {"not a raycast target", [](Button& b) { b.GetNode().GetComponent<Image>()->raycastTarget = false; },
         [](Button& b) { b.GetNode().GetComponent<Image>()->raycastTarget = true; }},
        {"group alpha 0", [](Button& b) { b.GetNode().AddComponent<CanvasGroup>().alpha = 0; },
         [](Button& b) { b.GetNode().GetComponent<CanvasGroup>()->Destroy(); }},
        {"group not blocking",
         [](Button& b) { b.GetNode().AddComponent<CanvasGroup>().blocksRaycasts = false; },
         [](Button& b) { b.GetNode().GetComponent<CanvasGroup>()->Destroy(); }},
    };
    // A frame after hide and after show lets the change take hold before the tap. The closing tap
    // proves that the undo worked, so a leftover from one entry cannot make the next one pass.
    for (const Case& c : cases) {
        c.hide(*top);
        Frame();
        bottomClicks = topClicks = 0;
        Tap(centre);
        EXPECT_EQ(bottomClicks, 1) << c.what;
        EXPECT_EQ(topClicks, 0) << c.what;
        c.show(*top);
        Frame();
        Tap(centre);
        EXPECT_EQ(topClicks, 1) << c.what << " (restored)";
    }
}

TEST_F(Stacked, NonInteractableElementBlocksButDoesNotClick) {
    top->interactable = false;
    Tap(centre);
    EXPECT_EQ(topClicks, 0);
    EXPECT_EQ(bottomClicks, 0) << "a greyed-out button still lies on top";
    // The button's own flag goes back on first, so the second round is blocked by the group's flag
    // alone.
    top->interactable = true;
    top->GetNode().AddComponent<CanvasGroup>().interactable = false;
    Tap(centre);
    EXPECT_EQ(topClicks, 0);
    EXPECT_EQ(bottomClicks, 0);
}

TEST_F(Stacked, ClickNeedsTheFingerToLiftOverThePressedElement) {
    Down(1, centre);
    EXPECT_TRUE(top->IsPressed());
    EXPECT_EQ(top->targetGraphic->tint, top->pressedTint);
    Move(1, {20, 20});
    Up(1, {20, 20});
    EXPECT_FALSE(top->IsPressed());
    EXPECT_EQ(topClicks, 0);
    // A press beside, lifted over the button, is no click either.
    Down(2, {20, 20});
    Move(2, centre);
    Up(2, centre);
    EXPECT_EQ(topClicks, 0);
}

TEST_F(Stacked, PointerOverUiIsAnsweredPerFinger) {
    engine::Input& input = world.GetInput();
    // The input is fed directly rather than through Down, so both fingers arrive in the same frame
    // and must be told apart by id.
    input.PointerDown(3, centre);
    input.PointerDown(4, {20, 20});
    Frame();
    EXPECT_TRUE(input.IsPointerOverUi(3));
    EXPECT_FALSE(input.IsPointerOverUi(4));
    EXPECT_FALSE(input.IsPointerOverUi(5)) << "unknown finger";
    // x = 730 is still inside the button, whose right edge is at 740, so finger 4 is now over it
    // without having pressed it.
    input.PointerMove(4, centre + Vector2{90, 0});
    Frame();
    EXPECT_TRUE(input.IsPointerOverUi(4));
    // Finger 3 pressed the button; finger 4 pressed beside it, so only 3 clicks.
    input.PointerUp(3, centre);
    input.PointerUp(4, centre);
    Frame();
    Frame();
    EXPECT_EQ(topClicks, 1);
}

TEST_F(UiFixture, DraggingAListCancelsTheClickOfTheRowUnderTheFinger) {
    Button* row = nullptr;
    ScrollView* list = nullptr;
    int clicks = 0;
    Build([&](engine::Node& canvas) {
        list = &CreateScrollView(canvas, "List", true, Color(0.1f, 0.1f, 0.1f));
        RectOf(list->GetNode()).Place({.5f, .5f}, {400, 300});
        list->content->sizeDelta = {0, 1000};
        row = &CreateButton(list->content->GetNode(), "Row", "", Color(1, 1, 1), Color::White());
        RectOf(row->GetNode()).Place({.5f, 1}, {380, 80}, {0, -10});
        row->onClick.AddListener([&] { ++clicks; });
    });
    // The list spans y 210 to 510 and the row hangs 10 below the content's top, so it covers 420
    // to 500 and y = 460 is its middle.
    const Vector2 onRow{640, 360 + 150 - 50};
    // A plain tap first shows that the row can be clicked at all; otherwise the unchanged count
    // after the drag would prove nothing.
    Tap(onRow);
    EXPECT_EQ(clicks, 1);

    Down(1, onRow);
    EXPECT_TRUE(row->IsPressed());
    Move(1, onRow + Vector2{0, 4});
    EXPECT_FALSE(list->Dragging()) << "below the drag threshold";
    Move(1, onRow + Vector2{0, 60});
    EXPECT_TRUE(list->Dragging());
    EXPECT_FALSE(row->IsPressed());
    Up(1, onRow + Vector2{0, 60});
    EXPECT_EQ(clicks, 1);
    // The bound is 40 rather than the 60 travelled, so the test does not depend on how much travel
    // is used up before the drag starts.
    EXPECT_GT(list->content->anchoredPosition.y, 40.0f);
}

TEST_F(UiFixture, TogglesInAGroupKeepExactlyOneOn) {
    Toggle* tabs[3] = {};
    Build([&](engine::Node& canvas) {
        ToggleGroup& group = canvas.AddComponent<ToggleGroup>();
        for (int i = 0; i < 3; ++i) {
            tabs[i] = &CreateToggle(canvas, "Tab" + std::to_string(i), Color(0, 0, 0), Color(1, 1, 1));
            // The tabs start at x = 100, 250 and 400, so the taps at (450, 125) below hit the
            // middle of the third.
            RectOf(tabs[i]->GetNode()).Place({0, 0}, {100, 50}, {100.0f + 150 * i, 100});
            tabs[i]->SetGroup(&group);
        }
        tabs[0]->SetIsOn(true, false);
    });
    // The listeners are added after tab 0 was switched on, so this holds only what the taps cause:
    // the old tab going off, then the new one going on.
    std::vector<std::pair<int, bool>> changes;
    // i is captured by value because the loop variable is gone by the time a tap calls the
    // listener.
    for (int i = 0; i < 3; ++i)
        tabs[i]->onValueChanged.AddListener([&, i](bool on) { changes.emplace_back(i, on); });
    Tap({150 + 300, 125});
    EXPECT_FALSE(tabs[0]->IsOn());
    EXPECT_TRUE(tabs[2]->IsOn());
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{0, false}, {2, true}}));
    EXPECT_FALSE(tabs[0]->graphic->Enabled());
    EXPECT_TRUE(tabs[2]->graphic->Enabled());
    Tap({150 + 300, 125});
    EXPECT_TRUE(tabs[2]->IsOn()) << "the group does not allow all off";
}

} // namespace
