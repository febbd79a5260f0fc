/*
 * Adds up unscaled frame time and polls LocalNotif whenever a full second has gathered.
 */
#include "persistence/LocalNotifPump.h"

#include "engine/Time.h"
#include "persistence/LocalNotif.h"

namespace navaz {

void LocalNotifPump::Update() {
    sinceCheck += GetTime().unscaledDeltaTime;
    if (sinceCheck < 1.0f) return;
    sinceCheck = 0;
    LocalNotif::Poll();
}

} // namespace navaz
