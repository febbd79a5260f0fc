#pragma once
// A question with yes and no, optionally with the native ad block under it. A second showDialog
// replaces the first request; closing with the back key runs neither action.
#include <functional>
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

class YesNoWindow : public Window {
  public:
    static inline YesNoWindow* instance = nullptr;

    engine::ui::Text* text = nullptr;
    std::function<void()> yesAction;
    std::function<void()> noAction;
    engine::Node* adRoot = nullptr;
    engine::ui::Text* titleAdText = nullptr;
    engine::ui::Text* descriptionAdText = nullptr;
    engine::ui::Text* callToActionAdText = nullptr;
    engine::ui::Image* horizontalAdImage = nullptr;
    engine::ui::Image* iconAdImage = nullptr;
    bool showAd = false;
    // The question's card: centred alone, moved up to make room for an ad below it.
    engine::Node* questionCard = nullptr;

    // The native ad's pixels, painted inside the two picture frames.
    AdPictureView* iconAdPixels = nullptr;
    AdPictureView* horizontalAdPixels = nullptr;

    void OnCreate() override;
    void OnDestroy() override;
    void OnOpen() override;

    static void showDialog(const std::string& text, std::function<void()> yesAction,
                           std::function<void()> noAction = {}, bool showAd = false);
    void Yes();
    void No();
    void OpenAd();

  private:
    void PlaceCard(bool withAd);
};

} // namespace navaz
