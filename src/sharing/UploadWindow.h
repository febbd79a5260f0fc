#pragma once
// Publishes the song just recorded, paid with coins or by a rewarded video (or by a video
// watched for an attempt that failed). A failed upload gives back what it was paid with.
// Main thread only.
#include <functional>
#include <string>

#include "engine/Routine.h"
#include "recording/RecordClip.h"
#include "screens/Window.h"

namespace engine::ui {
class Button;
class InputField;
} // namespace engine::ui

namespace navaz {

class OnlineTimer;

class UploadWindow : public Window {
  public:
    static inline UploadWindow* instance = nullptr;

    // Scene-configured.
    OnlineTimer* uploadByVideoTimer = nullptr;
    int uploadTimer_value = 0;
    engine::ui::InputField* inputName = nullptr;
    engine::ui::Button* coinButton = nullptr;
    engine::ui::Button* videoButton = nullptr;
    engine::ui::Button* seenVideoBufferButton = nullptr;

    RecordClip clip;
    std::function<void()> onUploadAction;
    std::function<void()> cancellAction;

    static constexpr const char* videoPlacement = "MainVideo";

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(const RecordClip& clip, std::function<void()> onUploadAction,
                           std::function<void()> cancellAction);
    void UploadWithCoin();
    void UploadWithVideo();
    void UploadSeenBuffer();
    void Cancel();
    void CustomClose();

    // The coins an upload costs (the catalogue's videoCoin_earnCount).
    static int CoinPrice();
    bool Uploading() const { return uploading; }

  private:
    // `paidCoins`: what this attempt took from the player, given back if it fails.
    engine::Routine IEUpload(int paidCoins);
    void StartUpload(int paidCoins);
    bool uploading = false;
};

} // namespace navaz
