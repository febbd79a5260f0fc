#pragma once
// The player's songs and files, on the play screen: the takes in the song folder, newest first,
// and a chooser of MIDI files (Standard MIDI Files and MIDI texts) on the computer. A tap plays
// the song on the lane. Main thread only.
//
// The song list stands in for the local category of the online song browser until that comes.
#include <filesystem>
#include <string>
#include <vector>

#include "screens/Window.h"

namespace engine {
class Node;
namespace ui {
class RectTransform;
class ScrollView;
class Text;
} // namespace ui
} // namespace engine

namespace navaz {

struct AppContext;

class SongsWindow : public Window {
  public:
    enum class Mode { Songs, MidiFiles };

    static inline SongsWindow* instance = nullptr;
    engine::ui::Text* title = nullptr;
    engine::ui::Text* folderText = nullptr;
    engine::ui::Text* emptyText = nullptr;
    engine::ui::ScrollView* list = nullptr;
    // Where the MIDI chooser starts: the last folder a file was opened from, else home.
    std::filesystem::path folder;
    Mode mode = Mode::Songs;

    static void Build(AppContext& ctx);
    static void ShowSongs();
    static void ShowMidiFiles();

    void OnCreate() override;
    void OnDestroy() override;
    void Refresh();
    // Opens a Standard MIDI File (.mid, .midi, .kar) or a MIDI text (.json) and plays it; a file
    // that does not read is named in the log and told with a toast, and changes nothing.
    static bool OpenMidi(const std::filesystem::path& path);

  private:
    void AddRow(const std::string& icon, const std::string& label, const std::string& detail,
                std::function<void()> onTap);
    void ClearRows();
    int rows = 0;
};

} // namespace navaz
