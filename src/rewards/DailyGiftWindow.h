#pragma once
// The daily gift: one entry of the catalogue's gift pool, offered by the main menu once per
// calendar day. Closing it without collecting (the back key) runs neither action, so the gift is
// offered again. Main thread only.
#include <functional>

#include "screens/Window.h"

namespace navaz {

class GiftData;

class DailyGiftWindow : public Window {
  public:
    static inline DailyGiftWindow* instance = nullptr;

    std::function<void()> yesAction;
    std::function<void()> noAction;

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(std::function<void()> yesAction, std::function<void()> noAction);
    void Collect();

    // The entry the last Collect picked; null before and with an empty pool.
    const GiftData* lastGift = nullptr;
};

} // namespace navaz
