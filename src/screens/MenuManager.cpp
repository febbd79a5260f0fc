/*
 * Switches pages by name: the named page is shown and its components are told through
 * IOnOpendPage, while other active pages are hidden. Start collects the pages if the list is empty
 * and opens the first one, unless the keyboard mode is on. Calls to other subsystems go through
 * optional functions, and an unset one is skipped.
 */
#include "screens/MenuManager.h"

#include "base/ServiceRegistry.h"
#include "engine/Animator.h"
#include "engine/Node.h"
#include "persistence/GameManager.h"
#include "screens/Page.h"
#include "screens/ToastSystem.h"

namespace navaz {

void MenuManager::OnCreate() {
    p = this;
}

void MenuManager::OnDestroy() {
    if (p == this) p = nullptr;
}

void MenuManager::Start() {
    const Seams& seams = Services().FindOrDefault<Seams>();
    if (pages.empty() && seams.collectPages) seams.collectPages(*this);
    if (seams.keyboardDevMode && seams.keyboardDevMode()) return;
    OpenPage("EnterPage");
}

void MenuManager::OpenPage(const std::string& name) {
    for (Page* page : pages) {
        if (!page) continue;
        // Naming the page that is already open sends the message again. A name that matches no
        // page still hides the active ones and leaves prevPage as it was.
        if (page->GetNode().Name() == name) {
            page->Show();
            page->GetNode().SendMessage<IOnOpendPage>([](IOnOpendPage& c) { c.OnOpendPage(); });
            // Holds the page opened last. It is set after the message, so during OnOpendPage
            // IsCurrentPage still answers for the former page.
            prevPage = page;
        } else if (page->GetNode().ActiveSelf()) {
            page->Hide();
        }
    }
}

void MenuManager::StaticOpenPage(const std::string& name) {
    if (p) p->OpenPage(name);
}

void MenuManager::GoToOffline() {
    const Seams& seams = Services().FindOrDefault<Seams>();
    if (seams.resetRecorderButtons) seams.resetRecorderButtons();
    if (seams.showInstrumentPanel) seams.showInstrumentPanel();
    OpenPage("Game");
}

void MenuManager::GoToOnline() {
    if (GameManager::level() < 2) {
        ToastSystem::Toast("نیاز به سطح 2", 3);
        return;
    }
    const Seams& seams = Services().FindOrDefault<Seams>();
    if (seams.showInstrumentPanel) seams.showInstrumentPanel();
    if (seams.refreshOnlinePageOnOpen) seams.refreshOnlinePageOnOpen();
    OpenPage("Online");
}

bool MenuManager::IsOpenWindow() {
    if (!p || !p->windowsRoot || p->windowsRoot->ChildCount() == 0) return false;
    // Looks at the last child alone, so the window on top must be the last sibling.
    return p->windowsRoot->GetChild(p->windowsRoot->ChildCount() - 1)->ActiveSelf();
}

bool MenuManager::IsCurrentPage(const engine::Node& pageNode) {
    return p && p->prevPage && &p->prevPage->GetNode() == &pageNode;
}

bool MenuManager::ClaimBackKey(std::int64_t frame) {
    // The stored frame starts at -1, so a claim in frame 0 succeeds.
    if (backKeyFrame == frame) return false;
    backKeyFrame = frame;
    return true;
}

void MenuManager::SetImageEffect(const std::string& name) {
    if (!p || !p->imageEffectAnimator) return;
    p->imageEffectAnimator->CrossFade(name, 0.3f);
}

} // namespace navaz
