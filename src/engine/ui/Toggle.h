#pragma once
// An on/off control; `graphic` (a check mark, a tab underline) is shown while on. Toggles
// in a ToggleGroup turn each other off. Main thread only.

#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace engine::ui {

class Graphic;
class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
  public:
    UiEvent<bool> onValueChanged;
    Graphic* graphic = nullptr;

    bool IsOn() const { return isOn; }
    // Raises onValueChanged only when the value changes and `notify` is set.
    void SetIsOn(bool value, bool notify = true);
    void SetGroup(ToggleGroup* group);
    ToggleGroup* Group() const { return group; }

    void OnPointerClick(PointerEventData& data) override;
    void OnEnable() override;
    void OnDestroy() override;

  private:
    friend class ToggleGroup;
    void ShowGraphic();
    // Off without asking the group (another toggle of it turned on).
    void TurnOffInGroup();

    bool isOn = false;
    ToggleGroup* group = nullptr;
};

class ToggleGroup : public Component {
  public:
    // False: one toggle is always on (tabs).
    bool allowSwitchOff = false;

    void Register(Toggle& toggle);
    void Unregister(Toggle& toggle);
    // Called by a toggle turning on: the others turn off.
    void NotifyOn(Toggle& toggle);
    bool CanSwitchOff(const Toggle& toggle) const;
    Toggle* ActiveToggle() const;

  private:
    std::vector<Toggle*> toggles;
};

} // namespace engine::ui
