/*
 * Shows one window with a scrolling list that serves two modes: recorded takes, and a folder
 * browser for MIDI files. Build makes the window and its widgets; ShowSongs and ShowMidiFiles
 * reach it through the static instance, set the mode, then call Refresh and Show. Refresh drops
 * the old rows and reads the disk anew, so the list matches what is there at that moment. A tap on
 * a take or a file closes the window and hands the music to OrgRecordManager, while a tap on a
 * folder changes folder and refreshes in place.
 */
#include "app/scene/SongsWindow.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "app/AppContext.h"
#include "app/scene/Icons.h"
#include "base/AtomicFile.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "recording/MidiImport.h"
#include "recording/OrgRecordManager.h"
#include "recording/RecordClip.h"
#include "recording/RecorderTexts.h"
#include "screens/Palette.h"
#include "screens/ScreenKit.h"
#include "screens/ToastSystem.h"

namespace navaz {
namespace {

using engine::Node;
using namespace engine::ui;
namespace fs = std::filesystem;

// The distance from one row's top to the next; the button itself is 8 units shorter, which leaves
// the gap between rows.
constexpr float RowHeight = 62;
// Caps the rows of one refresh. Folders and files share the cap, so 390 folders leave room for 10
// files; the ".." row is not counted.
constexpr size_t MaxEntries = 400;

// Drops the fraction and does not wrap minutes into hours: 125.9 gives "2:05" and 3725 gives
// "62:05". Negative, NaN and huge values fail the range test and give "0:00", which also keeps the
// cast to long in range.
std::string Clock(float seconds) {
    const long s = seconds > 0 && seconds < 1e7f ? static_cast<long>(seconds) : 0;
    char text[24];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string Date(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &tm);
    return text;
}

// Judges by the extension alone, in any letter case, so "Song.MID" passes. The lambda takes
// unsigned char because tolower is undefined for negative char values.
bool IsMidiFile(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".mid" || ext == ".midi" || ext == ".kar" || ext == ".json";
}

} // namespace

void SongsWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void SongsWindow::OnDestroy() {
    // Clears the pointer only if it still names this window, so a newer window that has registered
    // itself stays reachable.
    if (instance == this) instance = nullptr;
}

void SongsWindow::ShowSongs() {
    if (!instance) return;
    instance->mode = Mode::Songs;
    instance->Refresh();
    instance->Show();
}

void SongsWindow::ShowMidiFiles() {
    if (!instance) return;
    instance->mode = Mode::MidiFiles;
    // The folder outlives a closing of the window, so home is used only while none is set; without
    // a usable HOME the working directory takes its place.
    if (instance->folder.empty()) {
        const char* home = std::getenv("HOME");
        instance->folder = home && *home ? fs::path(home) : fs::current_path();
    }
    instance->Refresh();
    instance->Show();
}

// Without a recorder it returns false with neither log nor toast. A .json file is read here, up to
// MaxTextBytes, and passed on as text; a path with another extension goes to PlayMidiFile
// unchecked.
bool SongsWindow::OpenMidi(const fs::path& path) {
    OrgRecordManager* recorder = OrgRecordManager::P;
    if (!recorder) return false;
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    base::Result<void> opened;
    if (ext == ".json") {
        auto bytes = base::AtomicFile::ReadAll(path, MidiImport::MaxTextBytes);
        // A failed read and a failed play both end in the same result, so the one branch below
        // reports either.
        if (!bytes)
            opened = bytes.Error();
        else
            opened = recorder->PlayMidiText(std::string(bytes->begin(), bytes->end()));
    } else {
        opened = recorder->PlayMidiFile(path);
    }
    if (!opened) {
        recorder->GetWorld().Log(engine::LogLevel::Warning, path.string() + ": " + opened.Error().message);
        ToastSystem::Toast(recorder_texts::midiUnreadable, 3);
        return false;
    }
    return true;
}

void SongsWindow::ClearRows() {
    if (!list || !list->content) return;
    Node& content = list->content->GetNode();
    for (int i = 0; i < content.ChildCount(); ++i)
        content.GetChild(i)->Destroy();
    // AddRow places rows by this count, so it must return to zero or the new rows would start
    // below the old ones' places.
    rows = 0;
}

// Appends below the rows already there and takes its place from the row count. The list must
// exist: Refresh has checked it before calling.
void SongsWindow::AddRow(const std::string& icon, const std::string& label, const std::string& detail,
                         std::function<void()> onTap) {
    Node& content = list->content->GetNode();
    Button& row =
        CreateButton(content, "Row", "", palette::PanelRaised, palette::Ivory, palette::BodySize, 14);
    // Row 0 has its top at -4, row 1 at -66 and row 2 at -128, each 54 units high.
    RectOf(row.GetNode()).Place({0.5f, 1}, {620, RowHeight - 8}, {0, -rows * RowHeight - 4}, {0.5f, 1});
    row.onClick.AddListener(std::move(onTap));
    Text& sign = CreateText(row.GetNode(), "Icon", icon, palette::ButtonSize, palette::Saffron);
    sign.alignment = TextAnchor::MiddleCenter;
    RectOf(sign.GetNode()).Place({1, 0.5f}, {48, 48}, {-10, 0}, {1, 0.5f});
    Text& name = CreateText(row.GetNode(), "Label", label, palette::BodySize, palette::Ivory);
    name.alignment = TextAnchor::MiddleRight;
    name.wrap = false;
    RectOf(name.GetNode()).Place({1, 0.5f}, {360, 40}, {-64, 0}, {1, 0.5f});
    Text& more = CreateText(row.GetNode(), "Detail", detail, palette::SmallSize, palette::IvoryMuted);
    more.alignment = TextAnchor::MiddleLeft;
    more.wrap = false;
    RectOf(more.GetNode()).Place({0, 0.5f}, {220, 40}, {16, 0}, {0, 0.5f});
    ++rows;
    // Set after the count has grown, so the scrolled area includes the new row: three rows give
    // 194.
    list->content->sizeDelta.y = rows * RowHeight + 8;
}

void SongsWindow::Refresh() {
    if (!list) return;
    ClearRows();
    size_t shown = 0;
    if (mode == Mode::Songs) {
        if (title) title->text = UiContext::Shape("موسیقی‌های من");
        if (folderText) folderText->text = "";
        struct Entry {
            fs::path path;
            RecordClip clip;
        };
        // Each take is loaded whole, since its date, name, length and note count come from the
        // clip. A file that does not load is left out of the list.
        std::vector<Entry> songs;
        for (const fs::path& p : RecordClip::ListLocal())
            if (auto clip = RecordClip::LocalInLoad(p)) songs.push_back({p, std::move(*clip)});
        // The reversed comparison puts the newest first; takes with equal times keep the order
        // ListLocal gave.
        std::stable_sort(songs.begin(), songs.end(), [](const Entry& a, const Entry& b) {
            return a.clip.localDateTime > b.clip.localDateTime;
        });
        for (Entry& e : songs) {
            if (++shown > MaxEntries) break;
            const std::string name = std::string(RecordClip::TextOf(e.clip.name));
            const std::string label = name.empty() ? Date(e.clip.localDateTime) : UiContext::Shape(name);
            const std::string detail = UiContext::Shape(Clock(e.clip.clipLength) + "  ·  " +
                                                        std::to_string(e.clip.notes.size()) + " نت");
            // The path is captured by copy because the vector of songs ends with Refresh. The tap
            // loads the clip again, so it plays what is on disk by then, and the window closes
            // even if that load fails.
            AddRow(icons::FileAudio, label, detail, [this, path = e.path] {
                OrgRecordManager* recorder = OrgRecordManager::P;
                auto clip = RecordClip::LocalInLoad(path);
                Close();
                if (!recorder || !clip) return;
                recorder->SetClip(std::move(*clip));
                recorder->Play("");
            });
        }
        if (emptyText) {
            emptyText->text =
                shown ? ""
                      : UiContext::Shape(
                            "هنوز موسیقی ذخیره نکرده‌اید. دکمهٔ ضبط را "
                            "بزنید "
                            "و "
                            "بنوازید.");
        }
    } else {
        if (title) title->text = UiContext::Shape("باز کردن فایل MIDI");
        if (folderText) folderText->text = folder.string();
        // With the error-code overloads an unreadable folder gives an empty listing, not an
        // exception; the loop tests the code before it touches the iterator.
        std::error_code ec;
        std::vector<fs::path> dirs, files;
        for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const fs::path p = it->path();
            const std::string n = p.filename().string();
            if (n.empty() || n[0] == '.') continue;
            // A code of its own, so that one entry whose type cannot be read does not end the
            // scan; such an entry is then judged by its extension.
            std::error_code e2;
            if (it->is_directory(e2))
                dirs.push_back(p);
            else if (IsMidiFile(p))
                files.push_back(p);
            // Bounds the work in a huge folder. The scan stops once 1601 entries are kept, before
            // sorting, so which ones are kept follows the directory's own order.
            if (dirs.size() + files.size() > 4 * MaxEntries) break;
        }
        std::sort(dirs.begin(), dirs.end());
        std::sort(files.begin(), files.end());
        // The parent of a root path is the root itself, so the second test leaves out the ".." row
        // there.
        if (folder.has_parent_path() && folder.parent_path() != folder)
            AddRow(icons::LevelUp, "..", "", [this] {
                folder = folder.parent_path();
                Refresh();
            });
        for (const fs::path& d : dirs) {
            if (++shown > MaxEntries) break;
            AddRow(icons::Folder, d.filename().string(), "", [this, d] {
                folder = d;
                Refresh();
            });
        }
        for (const fs::path& f : files) {
            if (++shown > MaxEntries) break;
            std::error_code e2;
            const auto size = fs::file_size(f, e2);
            // The size is rounded up to whole KB: 1 byte shows 1 and 2049 bytes show 3. If the
            // size cannot be read the detail stays blank.
            AddRow(icons::FileAudio, f.filename().string(),
                   e2 ? "" : std::to_string((size + 1023) / 1024) + " KB", [this, f] {
                       Close();
                       OpenMidi(f);
                   });
        }
        // Looks at files only, so a folder that holds just subfolders shows its rows and this text
        // together.
        if (emptyText) emptyText->text = files.empty() ? UiContext::Shape("در این پوشه فایل MIDI نیست") : "";
    }
    list->SetNormalizedPosition({0, 1});
}

void SongsWindow::Build(AppContext& ctx) {
    if (!ctx.windows) return;
    Node* card = nullptr;
    auto& w = kit::MakeWindow<SongsWindow>(*ctx.windows, "SongsWindow", {680, 560}, card);
    Node& c = *card;

    Text& title = CreateText(c, "Title", "", palette::TitleSize - 6, palette::Saffron);
    title.alignment = TextAnchor::MiddleRight;
    title.bold = true;
    RectOf(title.GetNode()).Place({1, 1}, {520, 50}, {-28, -18}, {1, 1});
    w.title = &title;
    Text& where = CreateText(c, "Folder", "", palette::SmallSize, palette::IvoryMuted);
    where.alignment = TextAnchor::MiddleLeft;
    where.wrap = false;
    RectOf(where.GetNode()).Place({0, 1}, {560, 24}, {28, -70}, {0, 1});
    w.folderText = &where;
    Button& close =
        CreateButton(c, "CloseButton", icons::Close, palette::PanelRaised, palette::Ivory, 22, 22);
    RectOf(close.GetNode()).Place({0, 1}, {44, 44}, {20, -20}, {0, 1});
    close.onClick.AddListener([&w] { w.Close(); });

    ScrollView& list = CreateScrollView(c, "List", true, palette::NightLapis.WithAlpha(0.5f));
    RectOf(list.GetNode()).Place({0.5f, 0}, {640, 440}, {0, 22}, {0.5f, 0});
    w.list = &list;
    // A child of the list, not of its content, so ClearRows does not destroy it with the rows.
    Text& empty = CreateText(list.GetNode(), "Empty", "", palette::BodySize, palette::IvoryMuted);
    empty.alignment = TextAnchor::MiddleCenter;
    RectOf(empty.GetNode()).Stretch(30, 30, 30, 30);
    w.emptyText = &empty;
}

} // namespace navaz
