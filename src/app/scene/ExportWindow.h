#pragma once
// The player page's export: the song in hand rendered to a sound file (Ogg Vorbis or WAV) in a
// process of its own, with a progress bar; the app stays playable meanwhile. Main thread only.
#include <filesystem>
#include <memory>
#include <string>

#include "screens/Window.h"

namespace engine::ui {
class Button;
class Image;
class Text;
} // namespace engine::ui

namespace platform {
class ChildProcess;
}

namespace navaz {

struct AppContext;

class ExportWindow : public Window {
  public:
    static inline ExportWindow* instance = nullptr;
    engine::ui::Text* status = nullptr;
    engine::ui::Image* bar = nullptr;
    engine::ui::Button* oggButton = nullptr;
    engine::ui::Button* wavButton = nullptr;
    // Where the sound files go, and the program that renders (this app, --render-song).
    std::filesystem::path outputFolder;
    std::filesystem::path workFolder;
    std::string renderProgram;

    static void Build(AppContext& ctx);
    static void showDialog();

    ExportWindow();
    ~ExportWindow() override;
    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    // Starts the render of the recorder's song; false (with the reason shown) when it cannot.
    bool Export(const std::string& extension);
    bool Busy() const;
    float Progress() const { return progress; }
    const std::filesystem::path& Output() const { return output; }

  private:
    void SetStatus(const std::string& raw);
    std::unique_ptr<platform::ChildProcess> child;
    std::filesystem::path input, output;
    float progress = 0;
};

} // namespace navaz
