/*
 * Loads the steps at start and finds them by key through the current manager.
 */
#include "screens/TutorialManager.h"

namespace navaz {

void TutorialManager::Start() {
    p = this;
    for (auto& item : items)
        item.Init();
}

void TutorialManager::OnDestroy() {
    if (p == this) p = nullptr;
}

TutorialItem* TutorialManager::GetTutorial(const std::string& key) {
    if (!p) return nullptr;
    // The pointer leads into items, so resizing that vector would invalidate it.
    for (auto& item : p->items)
        if (item.key == key) return &item;
    return nullptr;
}

} // namespace navaz
