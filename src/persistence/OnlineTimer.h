#pragma once
// A seconds counter that survives restarts and counts the time the app was closed. While the
// player is logged in (and the timer is not offline) it reads the service's clock, so moving the
// phone's clock does not shorten a wait. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Component.h"
#include "persistence/DateTime.h"
#include "persistence/SaveKeys.h"

namespace navaz {

class OnlineTimer : public engine::Component {
  public:
    bool offline = false;
    int64_t firstTimerValue = 0;
    std::string key;
    bool isInit = false;
    double elapsedTime = 0;
    float t = 0;

    // The online client's login state and server clock, in the scene's registry; until the
    // client fills them in nobody is logged in.
    struct Seams {
        std::function<bool()> isLogin;
        std::function<DateTime()> serverOnlineTimeNow;
    };

    void Update() override;
    void OnApplicationQuit() override;

    void ResetTimer();
    DateTime GetNow() const;
    bool IsActive() const;

    std::string TimerKey() const { return SaveKeys::OnlineTimerValue(key); }
    std::string ExitTimeKey() const { return SaveKeys::OnlineTimerExitTime(key); }

  private:
    bool IsLogin() const;
    void OneSecondStep();
    void Store();
};

} // namespace navaz
