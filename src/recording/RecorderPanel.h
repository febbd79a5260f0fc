#pragma once
// The recorder's controls on the instrument panel. The panel builds them and hands this record
// in through the scene's registry (ctx.services.Get<RecorderPanel>()); the recorder drives the
// controls and reads the keyboard scroll from it. Any member may be null (a scene without the
// panel, a test of the recorder alone): the recorder then skips that control.

#include <string>

namespace engine {
class Animator;
namespace ui {
class Button;
class Image;
class Scrollbar;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

struct RecorderPanel {
    engine::ui::Text* timerText = nullptr;      // "REC" or the take's time
    engine::ui::Button* recordButton = nullptr; // starts and stops a take
    engine::Animator* recordAnimator = nullptr; // the record button's animator
    engine::ui::Button* playButton = nullptr;
    engine::ui::Image* recordImageSign = nullptr;       // shows one of the two signs below
    std::string spriteSignRecord;                       // sprite of the sign while stopped
    std::string spriteSignStop;                         // sprite of the sign while recording
    engine::ui::Scrollbar* keyboardScrollbar = nullptr; // keyboard position, 0..1
};

} // namespace navaz
