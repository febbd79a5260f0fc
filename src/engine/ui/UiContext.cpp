#include "engine/ui/UiContext.h"

namespace engine::ui {
namespace {

render::ApproximateTextMetrics approximate;
render::TextMetrics* installed = nullptr;
UiContext::ShapeFunction shaper;

}  // namespace

render::TextMetrics& UiContext::Metrics() { return installed ? *installed : approximate; }
void UiContext::SetMetrics(render::TextMetrics* metrics) { installed = metrics; }
std::string UiContext::Shape(std::string_view raw) { return shaper ? shaper(raw) : std::string(raw); }
void UiContext::SetShaper(ShapeFunction f) { shaper = std::move(f); }

}  // namespace engine::ui
