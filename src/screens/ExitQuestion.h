#pragma once
// On the page whose node carries it: the back key, with no window open, asks whether to leave
// the app (with the native ad slot), and yes quits. The main menu turns the back key into this
// question; until it exists the first page does. Main thread only.
#include "engine/Component.h"

namespace navaz {

class ExitQuestion : public engine::Component {
  public:
    static constexpr const char* Text = "میخوای از برنامه خارج بشی ؟";

    void Update() override;
    // The question on the back key of `page`: asked when it is the current page, no window is
    // open and no video plays, and the press is not taken already this frame.
    static void AskOnBack(const engine::Component& page);
};

} // namespace navaz
