/*
 * Holds the splash in a coroutine begun by Start, then switches scenes.
 */
#include "app/scene/SplashScreen.h"

#include "engine/World.h"

namespace navaz {

void SplashScreen::Start() {
    StartRoutine(Run());
}

engine::Routine SplashScreen::Run() {
    co_await engine::WaitForSeconds(seconds);
    GetWorld().LoadScene("App");
}

} // namespace navaz
