#pragma once
// The online page's column of lists: one action per button. Main thread only.
#include "engine/Component.h"

namespace navaz {

class OnlinePage;

class OnlineCategoryPanel : public engine::Component {
  public:
    OnlinePage* onlinePage = nullptr;

    void GoToMyMusics();
    void GoToNewMusics();
    void GoToBestAuthors();
    void GoToBestOfDay();
    void GoToBestOfWeek();
    void GoToBestOfMonth();
    void GoToEditorChoices();
    void GoToSearch();
    void GoToPin();
};

} // namespace navaz
