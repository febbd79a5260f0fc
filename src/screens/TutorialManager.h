#pragma once
// The first-run guidance steps; each screen shows and hides its own hints. Steps are read once
// before the manager's first frame, so screens must not ask earlier. Main thread only.
#include <string>
#include <vector>

#include "engine/Component.h"
#include "screens/TutorialItem.h"

namespace navaz {

class TutorialManager : public engine::Component {
  public:
    static inline TutorialManager* p = nullptr;

    // Scene data; must hold "first_Menu", "first_Game_music", "Game_firstTouch" and "Game_selectRitm".
    std::vector<TutorialItem> items;

    void Start() override;
    void OnDestroy() override;

    // The first item with exactly this key, or null.
    static TutorialItem* GetTutorial(const std::string& key);
};

} // namespace navaz
