#pragma once
// What is new in this version; shown by the start-up sequence when the version grew.
#include "screens/Window.h"

namespace navaz {

class NewFeaturesWindow : public Window {
  public:
    static inline NewFeaturesWindow* instance = nullptr;
    void OnCreate() override;
    void OnDestroy() override;
    static void showDialog();
};

} // namespace navaz
