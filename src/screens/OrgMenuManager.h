#pragma once
// The instrument panel beside the keyboard: four tabs (instruments, rhythms, chords, pads) over
// one list of catalogue items, the keyboard scroll with its smooth glide, fine tuning, the tempo
// label and the accompaniment stop button, the recorder's controls, the way back to the menu and
// the entry to publishing a take. One per scene, `instance`. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Prefab.h"
#include "engine/Routine.h"
#include "instrument/OrgPanelLink.h"
#include "persistence/KeyPointCurve.h"

namespace engine {
class Animator;
class Node;
namespace ui {
class Button;
class Image;
class RectTransform;
class Scrollbar;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

class DataTypeBase;
class DisplayButtonItem;

class OrgMenuManager : public engine::Component, public OrgPanelLink {
  public:
    static inline OrgMenuManager* instance = nullptr;

    // Calls into later subsystems, in the scene's registry; empty until they are built.
    struct Seams {
        // The publishing dialog for the recorder's current take; `upload` runs once it is sent.
        std::function<void(std::function<void()> upload)> showUploadDialog;
    };

    engine::ui::Scrollbar* keyboardScrollbar = nullptr;
    engine::ui::Scrollbar* pitchScrollbar = nullptr;
    engine::ui::RectTransform* displayCotainer = nullptr;
    engine::Prefab displayButtonSample;
    engine::ui::Text* _recorderPanel_timer_text = nullptr;
    engine::ui::Button* _recorderPanel_play_button = nullptr;
    engine::ui::Button* _recorderPanel_record_button = nullptr;
    engine::ui::Image* _recorderPanel_record_imageSign = nullptr;
    std::string _recorderPanel_record_spriteSign_record;
    std::string _recorderPanel_record_spriteSign_stop;
    engine::ui::Button* _orgStopButton = nullptr;
    engine::ui::Text* pitchTextValue = nullptr;
    engine::Color selectedColor;
    engine::Color de_selectedColor;
    engine::ui::Button* saz_button = nullptr;
    engine::ui::Button* ritm_button = nullptr;
    engine::ui::Button* acord_button = nullptr;
    engine::ui::Button* pad_button = nullptr;
    engine::Component* onlinePage = nullptr;
    KeyPointCurve _keyboarScrollCurve;
    // Where the keyboard glides to when the panel first shows. Scene data: the scroll's 0..1
    // spans what the scene's keyboard geometry makes it span.
    float startScroll = 0.7f;
    float saz_listPos = 0, ritm_listPos = 0, acord_listPos = 0, pad_listPos = 0;
    std::string currentDisplayPage;
    engine::Event<std::string> onOpenOrgPage;

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

    void GoToProfiles() override;
    void GoToRitm();
    void GoToAcord();
    void GoToPad();
    DisplayButtonItem* GetDisplayByDatatypeBase(const DataTypeBase* item) const;
    void OnChangeKeycoradScrollbar();
    void OnChangedKeyboardSlider();
    void SetKeyboardScroll(float value);
    void OnChangePitch();
    void PitchScollUp();
    void GoToBackFromOrg();
    void UploadRecord();

    // OrgPanelLink: what the keyboard asks of the panel.
    void SetPitchText(const std::string& text) override;
    void SetStopButtonInteractable(bool interactable) override;

    // The list position a tab remembers.
    float* ListPosOf(const std::string& page);

  private:
    void ShowPage(const std::string& page, const std::vector<std::shared_ptr<DataTypeBase>>& items,
                  bool newFirst);
    engine::Routine SmoothScroll(float value);
    engine::RoutineHandle scrollRoutine;
    engine::Component* scrollRunner = nullptr;
};

} // namespace navaz
