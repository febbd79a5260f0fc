#pragma once
// The tuning strip above the keys: twelve toggles, C to B as the keys run, each a tap from
// natural to koron to sori and back, labelled with the Persian note name and, when altered, the
// sign Persian notation writes (drawn: no font on the system has the koron and sori signs).
// Beside it the tuning's name, which opens the tuning window.
#include <array>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/ui/Graphic.h"
#include "instrument/OrgTuning.h"

namespace engine {
class Node;
namespace ui {
class Button;
class Image;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

struct AppContext;

// Vaziri's koron (a flat whose bowl is a triangular flag) or sori (a sharp with one stem,
// flagged the same way), drawn in the element's rectangle.
class AccidentalSign : public engine::ui::Graphic {
  public:
    OrgTuning::Accidental kind = OrgTuning::Accidental::Natural;
    void Paint(engine::ui::PaintContext& context) override;
};

class TuningStrip : public engine::Component {
  public:
    struct Cell {
        engine::ui::Button* button = nullptr;
        engine::ui::Image* face = nullptr;
        engine::ui::Text* name = nullptr;
        AccidentalSign* sign = nullptr;
    };
    std::array<Cell, 12> cells;
    engine::ui::Text* title = nullptr;

    void Start() override;
    void OnDestroy() override;
    void Refresh();

  private:
    OrgTuning* listeningTo = nullptr;
    engine::ListenerId listener = 0;
};

// The strip on the Game page, on the left, its foot at `baseline` (canvas y).
TuningStrip& BuildTuningStrip(AppContext& ctx, engine::Node& page, float baseline, const OrgTuning& tuning);
// The builder "Tuning": the strip over the keyboard's scroll bar, the tuning window, and its
// button in the settings.
void BuildTuning(AppContext& ctx);

} // namespace navaz
