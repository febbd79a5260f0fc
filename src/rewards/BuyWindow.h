#pragma once
// The one dialog through which the player pays coins for something: the caller gives the price,
// the question, what to do once paid, optionally a demo sound, and whether the video instead of
// paying is rate-limited. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "screens/Window.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Text;
}
namespace platform {
class AudioClip;
class AudioVoice;
} // namespace platform

namespace navaz {

class OnlineTimer;

class BuyWindow : public Window {
  public:
    static inline BuyWindow* instance = nullptr;

    engine::ui::Text* text = nullptr;
    engine::ui::Text* priceStarts = nullptr;
    OnlineTimer* onlineTimer = nullptr;
    engine::Node* videoButton = nullptr;
    engine::Node* demoPlay = nullptr;
    engine::Node* dokanButton = nullptr;
    int priceStars = 0;
    std::function<void()> onBought;
    std::shared_ptr<const platform::AudioClip> demoClip;
    int coins = 0;
    bool videoLimitTime = false;
    std::string zoneId = "MainVideo";

    BuyWindow();
    ~BuyWindow() override;
    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;
    void OnClose() override;

    static void showDialog(int coins, const std::string& text, std::function<void()> onBought,
                           std::shared_ptr<const platform::AudioClip> demoClip, bool videoLimitTime);
    void Buy();
    void DemoPlay();
    void OnTapToVideoButton();

    // Whether the video may pay instead of coins now.
    bool VideoOffered() const;
    bool DemoPlaying() const;

  private:
    void StopDemo();
    void Bought();
    // The window's own voice for the demo.
    std::unique_ptr<platform::AudioVoice> voice;
};

} // namespace navaz
