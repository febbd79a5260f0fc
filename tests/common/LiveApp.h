#pragma once
// The headless app against a real service: the settings of an app that speaks to it, and the
// toasts the app shows. Waits on it with `live::StepUntil`.
#include <string>

#include "app/HeadlessApp.h"
#include "common/StepUntil.h"
#include "common/TempDir.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "screens/ToastItem.h"

namespace live {

// The whole app, headless, in its "App" scene on `dir`'s data and cache folders, speaking to the
// service at `url` with `apiKey` and giving up on an answer after `timeout` seconds.
inline navaz::AppSettings ServiceSettings(const TempDir& dir, const std::string& url,
                                          const std::string& apiKey, double timeout) {
    navaz::AppSettings s;
    s.dataDir = dir / "data";
    s.cacheDir = dir / "cache";
    s.startScene = "App";
    s.headless = true;
    s.serviceUrl = url;
    s.apiKey = apiKey;
    s.serviceTimeout = timeout;
    return s;
}

// Whether a toast in `scene` says `raw` (as the screens shape it).
inline bool ToastShown(engine::Scene& scene, const std::string& raw) {
    const std::string shaped = engine::ui::UiContext::Shape(raw);
    for (navaz::ToastItem* t : scene.Root().GetComponentsInChildren<navaz::ToastItem>())
        if (t->textUi && t->textUi->text == shaped) return true;
    return false;
}

} // namespace live
