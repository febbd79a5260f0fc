#pragma once

#include <string>

namespace navaz {

// What the keyboard asks of the instrument panel: its tempo label, its stop button and its
// instrument list. The panel implements this and puts itself in the scene's registry.
class OrgPanelLink {
  public:
    virtual ~OrgPanelLink() = default;
    virtual void SetPitchText(const std::string& text) = 0;
    virtual void SetStopButtonInteractable(bool interactable) = 0;
    virtual void GoToProfiles() = 0;
};

} // namespace navaz
