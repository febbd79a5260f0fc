#pragma once
// The catalogue's avatars in a horizontal strip, unlocked ones first; a tap on one chooses it
// (or offers to buy it), and the choice is sent to the service. Main thread only.
#include <functional>

#include "engine/Prefab.h"
#include "persistence/Avatar.h"
#include "screens/Window.h"

namespace engine {
class Node;
namespace ui {
class ScrollView;
}
} // namespace engine

namespace navaz {

class AvatarWindow : public Window {
  public:
    static inline AvatarWindow* instance = nullptr;

    // Scene-configured: the slot template (its copies are named "#"), their parent and the strip.
    engine::Prefab sampleSlot;
    engine::Node* container = nullptr;
    engine::ui::ScrollView* scrollRect = nullptr;

    std::function<void(const Avatar&)> OnSelect;

    static constexpr const char* slotName = "#";

    void OnCreate() override;
    void OnDestroy() override;

    void Open(std::function<void(const Avatar&)> onSelected);
    void OnSelected(const Avatar& avatar);

  private:
    void Rebuild();
};

} // namespace navaz
