#pragma once
// Pieces the app's pages share: the coin pill, the mini profile, round icon buttons, the hint
// pill and the pointing hand of the tutorials. Main thread only.
#include <string>

#include "engine/Math.h"
#include "engine/ui/Text.h"

namespace engine {
class Node;
namespace ui {
class Button;
}
} // namespace engine

namespace navaz {

struct AppContext;
class HandTutorial;

// One line of display text (shaped already) that lets touches through.
engine::ui::Text& Line(engine::Node& parent, const std::string& name, const std::string& display, float size,
                       engine::Color color,
                       engine::ui::TextAnchor align = engine::ui::TextAnchor::MiddleCenter);
// The coin counter on a pill, placed at `anchor` of `parent` with its pivot there.
engine::Node& BuildCoinPill(AppContext& ctx, engine::Node& parent, engine::Vector2 anchor,
                            engine::Vector2 offset);
engine::Node& BuildMiniProfile(AppContext& ctx, engine::Node& parent, engine::Vector2 anchor,
                               engine::Vector2 offset);
// A circular button carrying one icon.
engine::ui::Button& RoundIconButton(engine::Node& parent, const std::string& name, const char* icon,
                                    engine::Color background, engine::Color ink, float size);
// A dark pill with a saffron edge and one line of Persian, filling `parent`.
void BuildHintPill(AppContext& ctx, engine::Node& parent, const std::string& raw);

enum class HandMotion { Tap, LeftToRight };
// A pointing hand under `parent` that follows `target` (the hint shows and hides it with
// `shownWith` when given: it becomes that node's child).
HandTutorial& BuildHand(AppContext& ctx, engine::Node& parent, const std::string& name, HandMotion motion,
                        engine::Node* target, engine::Vector2 offset, engine::Node* shownWith = nullptr);

} // namespace navaz
