/*
 * Runs one measurement as a routine: Measure plays the clicks, notes the time of each, and hands
 * them with the taps to TimingCalibration::FromTaps. Taps come from OnPointerDown or the space bar
 * and count only while `measuring` is set. The outcome waits in `measured` until Save stores it;
 * opening the window or starting again clears it. Clicks and taps are both stamped with the
 * frame's time, so they compare directly. showDialog reaches the window through `instance`, which
 * OnCreate sets, and does nothing without one.
 */
#include "challenge/TimingCalibrationWindow.h"

#include <cmath>
#include <string>

#include "challenge/ChallengeTexts.h"
#include "challenge/TimingCalibration.h"
#include "engine/Animator.h"
#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "instrument/SoundFxManager.h"
#include "platform/audio/AudioClip.h"
#include "screens/ToastSystem.h"

namespace navaz {

namespace texts = challenge_texts;

void TimingCalibrationWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
    if (!click) click = MakeClick();
}

void TimingCalibrationWindow::OnDestroy() {
    // Only the window that is registered clears the pointer, so destroying an older one leaves its
    // successor reachable.
    if (instance == this) instance = nullptr;
}

void TimingCalibrationWindow::showDialog() {
    if (instance) instance->Show();
}

std::shared_ptr<const platform::AudioClip> TimingCalibrationWindow::MakeClick() {
    // 40 ms of a 1.6 kHz tone over a fast decay, at full level within its first sample.
    constexpr int rate = 48000;
    constexpr int frames = rate / 25;
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / rate;
        // The phase of 1.5708 is a quarter turn, which makes the sine start at its peak: sample 0
        // is already 0.8. By the end of the 1920 frames the decay has brought the level down to
        // about 0.02, so the cut is barely heard.
        samples[static_cast<size_t>(i)] =
            0.8f * std::exp(-t * 90.f) * std::sin(2 * 3.14159265f * 1600.f * t + 1.5708f);
    }
    return platform::AudioClip::FromInterleaved(std::move(samples), 1, rate, "calibration-click");
}

void TimingCalibrationWindow::OnOpen() {
    measuring = false;
    measured.reset();
    clickTimes.clear();
    tapTimes.clear();
    if (hintText) hintText->text = engine::ui::UiContext::Shape(texts::calibrationHint);
    if (progressText) progressText->text = "";
    if (startButton) {
        startButton->GetNode().SetActive(true);
        if (auto* label = startButton->GetNode().Find("Label"))
            if (auto* t = label->GetComponent<engine::ui::Text>())
                t->text = engine::ui::UiContext::Shape(texts::calibrationStart);
    }
    if (saveButton) saveButton->GetNode().SetActive(false);
    ShowValue(TimingCalibration::Milliseconds());
}

void TimingCalibrationWindow::OnClose() {
    if (measure.IsRunning()) StopRoutine(measure);
    // A stopped Measure does not reach its own reset of the flag; left set, it would keep
    // recording taps and make StartMeasuring return at once.
    measuring = false;
}

void TimingCalibrationWindow::Update() {
    Window::Update();
    if (measuring && GetInput().GetKeyDown(engine::KeyCode::Space)) Tap();
}

void TimingCalibrationWindow::OnPointerDown(engine::ui::PointerEventData&) {
    Tap();
}

void TimingCalibrationWindow::Tap() {
    if (measuring) tapTimes.push_back(GetTime().time);
}

void TimingCalibrationWindow::StartMeasuring() {
    if (measuring) return;
    measure = StartRoutine(Measure());
}

engine::Routine TimingCalibrationWindow::Measure() {
    measuring = true;
    measured.reset();
    clickTimes.clear();
    tapTimes.clear();
    if (startButton) startButton->GetNode().SetActive(false);
    if (saveButton) saveButton->GetNode().SetActive(false);
    if (hintText) hintText->text = engine::ui::UiContext::Shape(texts::calibrationHint);
    const double start = GetTime().time + LeadIn;
    for (int i = 0; i < Clicks; ++i) {
        // Each due time is counted from the start, not from the click before, so a late frame
        // delays one click without pushing back the rest: the fourth is due 2.25 s after the
        // first.
        const double due = start + i * Interval;
        while (GetTime().time + 1e-6 < due)
            co_await engine::NextFrame{};
        // The frame it sounds in is the time a tap is measured against, as for a note.
        clickTimes.push_back(GetTime().time);
        SoundFxManager::PlaySFX(click, 1, 1);
        if (pulseAnimator) pulseAnimator->SetTrigger("pulse");
        if (progressText) progressText->text = std::to_string(i + 1) + "/" + std::to_string(Clicks);
    }
    // Room for the answer to the last click.
    co_await engine::WaitForSeconds(Interval / 2);
    measuring = false;
    // Half an interval, 0.375 s, is the widest window in which the ranges of neighbouring clicks
    // meet without overlapping.
    measured = TimingCalibration::FromTaps(clickTimes, tapTimes, Interval / 2);
    if (startButton) {
        startButton->GetNode().SetActive(true);
        if (auto* label = startButton->GetNode().Find("Label"))
            if (auto* t = label->GetComponent<engine::ui::Text>())
                t->text = engine::ui::UiContext::Shape(texts::calibrationAgain);
    }
    // Without a result the save button stays hidden and the value shown stays as it was; the start
    // button is already back for another try.
    if (!measured) {
        if (hintText) hintText->text = engine::ui::UiContext::Shape(texts::calibrationTooFew);
        co_return;
    }
    ShowValue(*measured);
    if (saveButton) saveButton->GetNode().SetActive(true);
}

void TimingCalibrationWindow::Save() {
    if (!measured) return;
    TimingCalibration::SetMilliseconds(*measured);
    ToastSystem::Toast(texts::calibrationSaved, 3);
    if (onSaved) onSaved(TimingCalibration::Milliseconds());
    Close();
}

void TimingCalibrationWindow::ShowValue(int ms) {
    if (!valueText) return;
    // to_string writes the minus itself, so only the plus is added: 40 gives "+40", -15 gives
    // "-15", and 0 has no sign.
    const std::string number = (ms > 0 ? "+" : "") + std::to_string(ms);
    valueText->text = engine::ui::UiContext::Shape(texts::FillIn(texts::calibrationValue, number));
}

} // namespace navaz
