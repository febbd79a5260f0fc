#pragma once
// Measures the player's timing calibration: a click sounds eight times with a pulse of the
// circle, the player taps the circle (or the space bar) with each, and the median of how late
// the taps came is offered to be kept. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Routine.h"
#include "engine/ui/PointerEvents.h"
#include "screens/Window.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Button;
class Text;
} // namespace ui
} // namespace engine

namespace platform {
class AudioClip;
}

namespace navaz {

class TimingCalibrationWindow : public Window, public engine::ui::IPointerDownHandler {
  public:
    static inline TimingCalibrationWindow* instance = nullptr;

    static constexpr int Clicks = 8;
    // Seconds between clicks (80 a minute), and before the first.
    static constexpr float Interval = 0.75f;
    static constexpr float LeadIn = 1.0f;

    engine::ui::Text* hintText = nullptr;
    engine::ui::Text* valueText = nullptr;
    engine::ui::Text* progressText = nullptr;
    engine::ui::Button* startButton = nullptr;
    engine::ui::Button* saveButton = nullptr;
    // The circle the player taps; trigger "pulse" with each click.
    engine::Node* pad = nullptr;
    engine::Animator* pulseAnimator = nullptr;
    std::shared_ptr<const platform::AudioClip> click;
    // After a saved measurement.
    std::function<void(int ms)> onSaved;

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;
    void OnClose() override;
    void Update() override;
    void OnPointerDown(engine::ui::PointerEventData& data) override;

    static void showDialog();
    void StartMeasuring();
    void Save();
    // A tap at this frame's time.
    void Tap();

    bool Measuring() const { return measuring; }
    const std::optional<int>& Measured() const { return measured; }

    // A short, sharp tick: its onset is the moment a tap is measured against.
    static std::shared_ptr<const platform::AudioClip> MakeClick();

  private:
    engine::Routine Measure();
    void ShowValue(int ms);

    engine::RoutineHandle measure;
    bool measuring = false;
    std::vector<double> clickTimes, tapTimes;
    std::optional<int> measured;
};

} // namespace navaz
