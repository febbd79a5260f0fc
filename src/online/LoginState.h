#pragma once
// The online client's login state, one per app run: the record lives in the scene's registry
// (OrgNetworkManager makes it when it is created), so the main menu, the timers and the song
// rows find it there, and the static reads of OrgNetworkManager (isLogin(), accountId() …) read
// the current scene's. Set only by a successful registration or login; never cleared while the
// app runs. Main thread only.
#include <cstdint>
#include <string>

#include "persistence/DateTime.h"

namespace navaz {

struct LoginState {
    // A login or a registration succeeded since the app started.
    bool isLogin = false;
    int64_t accountId = 0;
    // Editor flag of the last login.
    bool m = false;
    // The service's clock at the last login or registration, in local time.
    DateTime _serverTimeLogin = DateTime::MinValue();
    // Unscaled seconds since the manager was created, accumulated every frame.
    float _elapsedTime = 0;
    // A push token that came before the device had an account: sent once it has one.
    std::string pendingFirebaseToken;

    // `_serverTimeLogin` advanced by `_elapsedTime`.
    DateTime ServerOnlineTimeNow() const { return _serverTimeLogin.AddSeconds(int64_t(_elapsedTime)); }
};

} // namespace navaz
