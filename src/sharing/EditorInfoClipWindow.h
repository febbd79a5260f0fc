#pragma once
// The song window of a row: the author may remove the song; editors may also mark it as an
// editor's choice or change its title. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "online/ApiRequest.h"
#include "screens/Window.h"
#include "sharing/OnlinePage.h"

namespace engine {
class Node;
}

namespace navaz {

class FText;

class EditorInfoClipWindow : public Window {
  public:
    static inline EditorInfoClipWindow* instance = nullptr;

    // Scene-configured: the editor-only controls.
    std::vector<engine::Node*> _mObjects;
    // The song the window acts on, by its title.
    FText* titleText = nullptr;

    std::shared_ptr<OnlinePage::ClipRowData> clip;

    void OnCreate() override;
    void OnDestroy() override;

    static void showDialog(std::shared_ptr<OnlinePage::ClipRowData> clip);
    void Remove();
    void EditorChoice();
    void ChangeTitle();

    // The row's "title", or "بدون نام" when it is blank; its "clipId".
    std::string title() const;
    int64_t clipId() const;

  private:
    // Sends `request` under the loading overlay; `onDone` runs on success.
    void Send(ApiRequest request, std::function<void()> onDone);
};

} // namespace navaz
