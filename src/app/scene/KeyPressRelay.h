#pragma once
// The keys' presses and releases as events, for the play screen's tutorial and XP, while no
// recorder is in the scene: the keyboard reports to the recorder's link, and this is that link
// until the recorder hands in its own. Main thread only.
#include <string>

#include "engine/Event.h"
#include "instrument/OrgRecorderLink.h"

namespace navaz {

class KeyPressRelay : public OrgRecorderLink {
  public:
    engine::Event<int> onKeyDown, onKeyUp;

    void OnKeyDown(int midiNumber, bool) override { onKeyDown.Invoke(midiNumber); }
    void OnUpKey(int midiNumber) override { onKeyUp.Invoke(midiNumber); }
    void OnSetPitch(float) override {}
    void OnSetAct(const std::string&) override {}
};

} // namespace navaz
