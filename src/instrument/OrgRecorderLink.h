#pragma once

#include <string>

namespace navaz {

// What the keyboard and the accompaniment tell the recorder. The recorder implements this
// and puts itself in the scene's registry; until then the calls go nowhere.
class OrgRecorderLink {
  public:
    virtual ~OrgRecorderLink() = default;
    virtual void OnKeyDown(int midiNumber, bool fromTouch) = 0;
    virtual void OnUpKey(int midiNumber) = 0;
    virtual void OnSetPitch(float pitch) = 0;
    virtual void OnSetAct(const std::string& actName) = 0;
    // The keys' tuning changed (its text form, as a "TUNE" event carries it).
    virtual void OnSetTuning(const std::string& /*tuningText*/) {}
};

} // namespace navaz
