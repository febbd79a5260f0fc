#pragma once
// The tuning window: the presets of the Persian modes on a chosen tonic, Vaziri's or Farhat's
// depths or the player's own for koron and sori, and the player's four stored tunings. Opened
// from the tuning strip's name and from the settings.
#include <array>
#include <string>
#include <vector>

#include "screens/Window.h"

namespace engine {
class Node;
namespace ui {
class Button;
class Image;
class Slider;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

struct AppContext;

class TuningWindow : public Window {
  public:
    static inline TuningWindow* instance = nullptr;

    struct Choice {
        std::string key;
        engine::ui::Image* face = nullptr;
    };
    std::vector<Choice> presets;
    std::array<engine::ui::Image*, 12> tonics{};
    std::vector<Choice> models;
    engine::ui::Slider* koron = nullptr;
    engine::ui::Slider* sori = nullptr;
    engine::ui::Text* koronValue = nullptr;
    engine::ui::Text* soriValue = nullptr;
    engine::ui::Text* current = nullptr;
    std::array<engine::ui::Image*, 4> slots{};
    engine::ui::Text* midiKeys = nullptr;
    engine::ui::Text* midiPedal = nullptr;

    // What the player chose here: the preset is applied on the tonic at every choice.
    std::string preset = "shur";
    int tonic = 7;

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;

    static void showDialog();
    void ChoosePreset(const std::string& key);
    void ChooseTonic(int pitchClass);
    void ChooseModel(const std::string& key);
    void DepthsChanged();
    void StoreSlot(int slot);
    void RecallSlot(int slot);
    // The MIDI keyboard's share: the next octave of tuning keys, the next koron pedal.
    void NextMidiKeys();
    void NextMidiPedal();
    void Refresh();

  private:
    void ApplyChoice();
    bool filling = false;
};

class OrgTuning;
void BuildTuningWindow(AppContext& ctx, engine::Node& windowsRoot, const OrgTuning& tuning);

} // namespace navaz
