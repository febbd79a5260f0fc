#pragma once
// Switches between the full-screen pages (one shown at a time) and owns the root of the window
// stack. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {
class Animator;
class Node;
} // namespace engine

namespace navaz {

class Page;

class MenuManager : public engine::Component {
  public:
    static inline MenuManager* p = nullptr;

    engine::Animator* imageEffectAnimator = nullptr;
    std::vector<Page*> pages;
    bool rightPanelState = false;
    engine::Node* windowsRoot = nullptr;
    engine::Component* onlinePage = nullptr;
    Page* prevPage = nullptr;

    // Calls into later subsystems, in the scene's registry; each does nothing until the
    // subsystem that answers it fills it in when the scene is built.
    struct Seams {
        std::function<bool()> keyboardDevMode; // no first page is opened
        std::function<void()> resetRecorderButtons;
        std::function<void()> showInstrumentPanel;
        std::function<void()> refreshOnlinePageOnOpen;  // the online page refreshes when it opens
        std::function<void(MenuManager&)> collectPages; // fills `pages` once every builder has run
    };

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

    void OpenPage(const std::string& name);
    static void StaticOpenPage(const std::string& name);
    void GoToOffline();
    void GoToOnline();
    static bool IsOpenWindow();
    static void SetImageEffect(const std::string& name);
};

} // namespace navaz
