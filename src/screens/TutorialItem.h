#pragma once
// One step of the first-run guidance, remembered in the save store. Main thread only.
#include <string>

#include "persistence/SaveKeys.h"

namespace navaz {

class TutorialItem {
  public:
    std::string key;
    bool done = false;
    int earnXp = 0;

    std::string SaveKey() const { return SaveKeys::Tutorial(key); }
    void Init();
    // true also grants earnXp, every time it is called with true.
    void SetDone(bool b);
};

} // namespace navaz
