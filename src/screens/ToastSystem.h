#pragma once
// Short notices near the top of the screen, stacking downwards 55 units apart; when one
// leaves, those below it slide up into its slot. Main thread only.
#include <string>

#include "engine/Component.h"
#include "engine/Prefab.h"

namespace navaz {

class ToastItem;

class ToastSystem : public engine::Component {
  public:
    static inline ToastSystem* insatnce = nullptr;

    // Builds one toast (a ToastItem with its text); scene data.
    engine::Prefab sample;
    int counter = 0;

    static constexpr float Spacing = 55;

    void OnCreate() override;
    void OnDestroy() override;

    static void Toast(const std::string& text, float duration);
    void RToast(const std::string& text) { Toast(text, 3); }
    static void OnRemoveAnItem(ToastItem& item);
};

} // namespace navaz
