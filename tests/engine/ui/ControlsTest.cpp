#include "engine/ui/Slider.h"

#include "UiFixture.h"
#include "engine/ui/RectTransform.h"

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

} // namespace
