#pragma once
// One catalogue item on the instrument panel's list: name, icon, price, level badge, lock and
// "new" marks, the selection marker. Tapping selects an unlocked item and offers a locked one
// for coins. Main thread only.
#include <memory>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Routine.h"

namespace engine {
class Node;
}
namespace engine::ui {
class Image;
class Text;
} // namespace engine::ui

namespace navaz {

class DataTypeBase;

// The message "DeSelect", broadcast to every button of the list.
class IDeSelect {
  public:
    virtual ~IDeSelect() = default;
    virtual void DeSelect() = 0;
};

class DisplayButtonItem : public engine::Component, public IDeSelect {
  public:
    enum class Type { Profile = 1, Ritm = 2, Acord = 3, Intro = 4, Pad = 5 };

    std::shared_ptr<DataTypeBase> item;
    Type type = Type::Profile;
    engine::Node* lockRoot = nullptr;
    engine::Node* coinRoot = nullptr;
    engine::ui::Text* priceStars = nullptr;
    engine::ui::Text* levelText = nullptr;
    // The badge behind `levelText`, shown and hidden with it; optional.
    engine::Node* levelRoot = nullptr;
    engine::ui::Text* text = nullptr;
    engine::ui::Image* img = nullptr;
    engine::ui::Image* backGraphicImage = nullptr;
    engine::Node* newBadgeObj = nullptr;
    engine::Node* selectedTransform = nullptr;
    engine::Event<> onTap;

    // The template holds `selectedTransform` hidden: hiding it in the button's first frame would
    // undo the marker Bind shows in the frame the button is made (or, for a list built off
    // screen, in the frame its page opens).
    void Bind(std::shared_ptr<DataTypeBase> item);
    void Refresh(bool isFirst);
    void OnTap();
    void Set();
    void Selected();
    void DeSelect() override;
    void ShowLockEffect(float t);

    static const char* TypeName(Type type);

  private:
    engine::Routine LockEffect(float t);
};

} // namespace navaz
