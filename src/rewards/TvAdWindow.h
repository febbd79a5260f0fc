#pragma once
// The native advertisement shown from the play screen: headline, description, call to action,
// icon and picture of the placement "TVAd". Main thread only.
#include <string>

#include "screens/Window.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Image;
class Text;
} // namespace engine::ui

namespace navaz {

class AdPictureView;

class TvAdWindow : public Window {
  public:
    static inline TvAdWindow* instance = nullptr;

    engine::ui::Text* titleAdText = nullptr;
    engine::ui::Text* descriptionAdText = nullptr;
    engine::ui::Text* callToActionAdText = nullptr;
    engine::ui::Image* verticalAdImage = nullptr;
    engine::ui::Image* horizontalAdImage = nullptr;
    engine::ui::Image* iconAdImage = nullptr;
    // The pixels painted inside the two picture frames, and the ad's block (hidden without an ad).
    AdPictureView* iconAdPixels = nullptr;
    AdPictureView* horizontalAdPixels = nullptr;
    engine::Node* adContent = nullptr;
    std::string zoneId;

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;

    static void showDialog(const std::string& zoneId);
    void OpenAd();
    void CustomClose();
};

} // namespace navaz
