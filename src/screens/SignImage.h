#pragma once
// The record button's sign, drawn rather than loaded: its `sprite` names the sign, a dot for
// "record" and a rounded square for "stop", so the recorder switches it as it would a picture.
// Main thread only.
#include "engine/ui/Image.h"

namespace navaz {

class SignImage : public engine::ui::Image {
  public:
    static constexpr const char* Record = "sign:record";
    static constexpr const char* Stop = "sign:stop";

    void Paint(engine::ui::PaintContext& context) override;
};

} // namespace navaz
