#pragma once
// Starting the app on its keyboard: its sound sets decode on worker threads, in real time, so
// the frames that wait for them are stepped a pause of wall time apart.
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/HeadlessApp.h"
#include "instrument/OrgManager.h"

// The app straight onto its keyboard (the developer start: no first page, no menu music) on the
// data and cache folders under `root`; HeadlessApp makes it headless.
inline navaz::AppSettings KeyboardSettings(const std::filesystem::path& root) {
    navaz::AppSettings s;
    s.dataDir = root / "data";
    s.cacheDir = root / "cache";
    s.devMode = true;
    s.startScene = "App";
    return s;
}

// Steps `app` until its keyboard is ready, `frames` at the most; whether it is.
inline bool StepUntilKeyboardReady(navaz::HeadlessApp& app, int frames = 2000,
                                   std::chrono::microseconds pause = std::chrono::microseconds(300)) {
    const auto ready = [] {
        return navaz::OrgManager::instance && navaz::OrgManager::instance->KeyboardReady();
    };
    for (int i = 0; i < frames && !ready(); ++i) {
        app.Step();
        std::this_thread::sleep_for(pause);
    }
    return ready();
}
