#include "engine/ui/Slider.h"

#include "UiFixture.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Scrollbar.h"

namespace {

using engine::Color;
using engine::Vector2;
using namespace engine::ui;

// A slider 400 wide at the centre: x = 440 is its start, 840 its end.
class SliderTest : public UiFixture {
  protected:
    void SetUp() override {
        Build([&](engine::Node& canvas) {
            slider = &CreateSlider(canvas, "Volume", Color(0, 0, 0), Color(1, 1, 1), Color(1, 0, 0));
            RectOf(slider->GetNode()).Place({.5f, .5f}, {400, 30});
        });
        slider->onValueChanged.AddListener([this](float v) { values.push_back(v); });
    }
    Slider* slider = nullptr;
    std::vector<float> values;
};

TEST_F(SliderTest, PressAndDragSetTheValueAlongTheTrack) {
    Down(1, {540, 360});
    EXPECT_FLOAT_EQ(slider->Value(), 0.25f);
    Move(1, {760, 362});
    EXPECT_FLOAT_EQ(slider->Value(), 0.8f);
    Move(1, {2000, 362});
    EXPECT_FLOAT_EQ(slider->Value(), 1.0f) << "beyond the end clamps";
    Up(1, {2000, 362});
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.8f, 1.0f}));
    // The fill reaches the value, the handle sits on it.
    EXPECT_FLOAT_EQ(slider->fillRect->anchorMax.x, 1.0f);
    slider->SetValue(0.5f, false);
    EXPECT_FLOAT_EQ(slider->handleRect->anchorMin.x, 0.5f);
    EXPECT_EQ(values.size(), 3u) << "a silent set raises nothing";
}

TEST_F(SliderTest, RangeWholeNumbersDirectionAndInteractable) {
    slider->minValue = 0;
    slider->maxValue = 10;
    slider->wholeNumbers = true;
    Down(1, {540, 360}); // a quarter: 2.5 rounds to 2 (to even) or 3; either is whole
    EXPECT_EQ(slider->Value(), std::round(slider->Value()));
    EXPECT_NEAR(slider->Value(), 2.5f, 0.5f);
    Up(1, {540, 360});
    slider->direction = SlideDirection::RightToLeft;
    Down(1, {540, 360});
    EXPECT_FLOAT_EQ(slider->Value(), 8) << "right to left: a quarter from the left is three quarters";
    Up(1, {540, 360});
    slider->interactable = false;
    Down(1, {840, 360});
    EXPECT_FLOAT_EQ(slider->Value(), 8);
    Up(1, {840, 360});
}

// A scroll bar 400 wide at the centre whose handle is a fifth of it: its centre travels from
// x = 480 to x = 800.
class ScrollbarTest : public UiFixture {
  protected:
    void SetUp() override {
        Build([&](engine::Node& canvas) {
            bar = &CreateScrollbar(canvas, "Scroll", Color(0, 0, 0), Color(1, 1, 1), false);
            RectOf(bar->GetNode()).Place({.5f, .5f}, {400, 30});
        });
        bar->onValueChanged.AddListener([this](float v) { values.push_back(v); });
    }
    Scrollbar* bar = nullptr;
    std::vector<float> values;
};

TEST_F(ScrollbarTest, StepsSnapTheValueAndOnlyAChangeIsAnnounced) {
    struct Case {
        int steps;
        float set, value;
    };
    const Case cases[] = {
        {0, 0.3f, 0.3f},  {0, 1.7f, 1.0f}, {0, -2, 0},       // continuous, clamped
        {5, 0.3f, 0.25f}, {5, 0.4f, 0.5f}, {5, 0.97f, 1.0f}, // on quarters
        {2, 0.49f, 0},    {2, 0.51f, 1},                     // two steps: the ends
    };
    for (const Case& c : cases) {
        bar->numberOfSteps = c.steps;
        bar->SetValue(c.set);
        EXPECT_FLOAT_EQ(bar->Value(), c.value) << c.steps << " steps, set " << c.set;
    }
    bar->numberOfSteps = 5;
    bar->SetValue(0.5f);
    values.clear();
    bar->SetValue(0.45f); // snaps to the value it has
    EXPECT_TRUE(values.empty());
    Down(1, {790, 360}); // on the track, near the end: the handle jumps there and snaps
    EXPECT_FLOAT_EQ(bar->Value(), 1.0f);
    Up(1, {790, 360});
    EXPECT_EQ(values, (std::vector<float>{1.0f}));
}

} // namespace
