#pragma once
// The instrument screen ("Game" page): guides a new player through the first touches and the
// rhythm menu, turns steady playing into XP, and offers a rewarded video for coins and a native
// ad when the ads are ready. Main thread only.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"
#include "screens/Page.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Button;
}
} // namespace engine

namespace navaz {

class RitmData;
class OnlineTimer;

class GamePage : public engine::Component, public IOnOpendPage {
  public:
    std::shared_ptr<RitmData> firstTutroialRitm;
    std::shared_ptr<RitmData> selectRitmTutorial;
    engine::Node* swipeTutorialObj = nullptr;
    engine::Node* selectRitmTutorialObj = nullptr;
    engine::Node* selectItemRitmTutorialObj = nullptr;
    engine::Animator* display_normalMode = nullptr;
    engine::Node* freeVideoButton = nullptr;
    engine::ui::Button* tvAdButton = nullptr;
    float opendTime = 0;
    float updateTimer = 0;
    int firstTutorialKeyDownCounter = 0;
    int keyDownCounter = 0;
    float lastKeyboarKeyDownTime = -1000;

    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void Update() override;

    void OnOpendPage() override;
    void OnTapFreeVideo();
    void ShowTvAd();
    void OnEndRecord();
    void earnExByKeydown(int midi);
    void CountKeyDown(int midi);
    void OnKeyUp(int midi);
    void onOpenOrgPage(const std::string& page);
    void DisplayItem_onTap();

    // The half-second tick; Update runs it.
    void Tick();

  private:
    engine::Routine RhythmHint();
    bool AdsAllowed() const;
    int FreeSlotCoins() const;
    OnlineTimer* FreeSlotTimer() const;

    engine::ListenerId earnId = 0, countId = 0, upId = 0, pageId = 0, endRecordId = 0;
};

} // namespace navaz
