#pragma once
// One offer of the free-coin window: a rewarded video that can be repeated after a wait, a
// one-time reward for following the app's page, or a plain link. Main thread only.
#include <string>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "persistence/DateTime.h"

namespace engine {
class Node;
namespace ui {
class CanvasGroup;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class OnlineTimer;

class FreeCoinSlot : public engine::Component {
  public:
    enum class FreeSlotType { link = 0, videoAd = 1, shareLink = 2, Dokan = 3, InstaPage = 4 };

    FreeSlotType type = FreeSlotType::link;
    std::string data;
    std::string myket_data;
    std::string iranapps_data;
    std::string doneKey;
    engine::Node* doneView = nullptr;
    int coinEarn = 0;
    OnlineTimer* timer = nullptr;
    engine::ui::Text* timerTxt = nullptr;
    engine::ui::Text* eranCoinTxt = nullptr;
    engine::ui::CanvasGroup* view = nullptr;
    DateTime tapTime;

    void Start() override;
    void Tap();
    void Done();
    void Refresh();
    void RefreshView();

    // The video slot is waiting for its timer (the first video never waits).
    bool Waiting() const;
    // "h:m':s\"" as the countdown shows it, numbers without leading zeros.
    static std::string Countdown(int64_t seconds);

  private:
    // The follow and share checks: paid when the player was away more than 5 seconds.
    engine::Routine AwayCheck(std::string message);
};

} // namespace navaz
