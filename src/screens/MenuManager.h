#pragma once
// Switches between the full-screen pages (one shown at a time) and owns the root of the window
// stack. Main thread only.
#include <cstdint>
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

  private:
    static inline std::int64_t backKeyFrame = -1;

  public:
    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

    void OpenPage(const std::string& name);
    static void StaticOpenPage(const std::string& name);
    void GoToOffline();
    void GoToOnline();
    static bool IsOpenWindow();
    // One press of the back key does one thing: the first window or page that acts on it
    // in a frame claims it (true), and every later one in that frame gets false.
    static bool ClaimBackKey(std::int64_t frame);
    // Whether `pageNode` is the page opened last (a page still playing its hide is not).
    static bool IsCurrentPage(const engine::Node& pageNode);
    static void SetImageEffect(const std::string& name);
};

} // namespace navaz
