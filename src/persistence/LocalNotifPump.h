#pragma once
// Once a second of real time, shows the reminders that have fallen due while the app runs.
#include "engine/Component.h"

namespace navaz {

class LocalNotifPump : public engine::Component {
  public:
    void Update() override;

  private:
    float sinceCheck = 0;
};

} // namespace navaz
