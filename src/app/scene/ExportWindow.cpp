/*
 * Saves the current song as a sound file by having a second process render it while the app keeps
 * running. Build lays out the window and sets the program path and folders that Export relies on.
 * Export writes the song to a work file and starts the child process. From then on Update reads
 * its progress each frame and, once it has ended, reports the result and removes the work file.
 * The child pointer is the shared state: null means there is nothing to follow.
 */
#include "app/scene/ExportWindow.h"

#include <chrono>
#include <ctime>

#include "app/AppContext.h"
#include "app/scene/Icons.h"
#include "base/AtomicFile.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiContext.h"
#include "engine/ui/Widgets.h"
#include "instrument/OrgManager.h"
#include "persistence/OrgProfile.h"
#include "platform/ChildProcess.h"
#include "platform/Files.h"
#include "platform/Platform.h"
#include "recording/OrgRecordManager.h"
#include "screens/Palette.h"
#include "screens/ScreenKit.h"
#include "screens/ToastSystem.h"

namespace navaz {
namespace {
using engine::Node;
using namespace engine::ui;

// Kept unshaped: SetStatus and Build shape these texts before they reach a label.
constexpr const char* Ready = "صدای این موسیقی را در یک فایل ذخیره کنید";
constexpr const char* Working = "در حال ساختن فایل صدا…";
constexpr const char* Done = "فایل صدا ساخته شد";
constexpr const char* Failed = "ساختن فایل صدا انجام نشد";

// Local time to the second, so names sort by when they were made. The result is 21 characters plus
// the terminator, well inside the buffer.
std::string FileStem() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "navaz-%Y%m%d-%H%M%S", &tm);
    return text;
}

} // namespace

ExportWindow::ExportWindow() = default;
// Defined here, where ChildProcess is a complete type, because the unique_ptr has to delete it.
ExportWindow::~ExportWindow() = default;

void ExportWindow::OnCreate() {
    Window::OnCreate();
    instance = this;
}

void ExportWindow::OnDestroy() {
    // A window created later may have taken over the pointer, and it must keep it.
    if (instance == this) instance = nullptr;
    child.reset(); // a render still running is stopped with the app
}

void ExportWindow::showDialog() {
    if (!instance) return;
    // Reopened during a render, the window keeps its live bar and status; otherwise the previous
    // result is cleared.
    if (!instance->Busy()) {
        instance->progress = 0;
        if (instance->bar) instance->bar->fillAmount = 0;
        instance->SetStatus(Ready);
    }
    instance->Show();
}

bool ExportWindow::Busy() const {
    return child && child->Running();
}

void ExportWindow::SetStatus(const std::string& raw) {
    if (status) status->text = UiContext::Shape(raw);
}

// True means only that the render has started; success or failure is known later, in Update. The
// extension includes its dot and becomes the end of the output name.
bool ExportWindow::Export(const std::string& extension) {
    OrgRecordManager* rec = OrgRecordManager::P;
    if (!rec || Busy()) return false;
    std::error_code ec;
    std::filesystem::create_directories(outputFolder, ec);
    std::filesystem::create_directories(workFolder, ec);
    const std::string stem = FileStem();
    input = workFolder / (stem + ".song");
    output = outputFolder / (stem + extension);
    RecordClip clip = rec->currentClip;
    bool hasSet = false;
    // A "SAZ" event means the song names its own instrument, which decides below whether the
    // current one is passed along.
    for (const auto& e : clip.events)
        hasSet |= RecordClip::TextOf(e.name) == "SAZ";
    // Mode 0600 lets only the owner read or write the work file. A failure here returns before any
    // child exists, so the window stays idle.
    if (auto written = base::AtomicFile::Write(input, clip.GetBytes(), base::AtomicReplace::Overwrite, 0600);
        !written) {
        SetStatus(Failed);
        GetWorld().Log(engine::LogLevel::Warning, "export: " + written.Error().message);
        return false;
    }
    // Input and output travel as one argument joined by a colon, in the form in.song:out.ogg.
    std::vector<std::string> argv = {renderProgram, "--render-song", input.string() + ":" + output.string()};
    // A song without its own instrument (a MIDI file) sounds as the player hears it now.
    if (!hasSet && OrgManager::instance && OrgManager::instance->currentProfile) {
        argv.push_back("--render-set");
        argv.push_back(OrgManager::instance->currentProfile->key);
    }
    child = std::make_unique<platform::ChildProcess>();
    std::string why;
    if (!child->Start(argv, &why)) {
        // Dropping the child keeps Update from following a process that never started.
        child.reset();
        SetStatus(Failed);
        GetWorld().Log(engine::LogLevel::Warning, "export: " + why);
        return false;
    }
    progress = 0;
    SetStatus(Working);
    return true;
}

void ExportWindow::Update() {
    Window::Update();
    if (!child) return;
    // The prefix is nine characters long, so "progress 0.25" is parsed from its tenth and fills a
    // quarter of the bar. Other lines are ignored.
    for (const std::string& line : child->ReadLines())
        if (line.rfind("progress ", 0) == 0) progress = std::strtof(line.c_str() + 9, nullptr);
    if (bar) bar->fillAmount = progress;
    if (!child->Finished()) return;
    // A zero exit code alone is not enough; the file must also be there.
    const bool ok = child->ExitCode() == 0 && std::filesystem::exists(output);
    child.reset();
    std::error_code ec;
    // The error_code form does not throw if the work file cannot be removed.
    std::filesystem::remove(input, ec);
    if (ok) {
        progress = 1;
        if (bar) bar->fillAmount = 1;
        SetStatus(std::string(Done) + "\n" + output.string());
        ToastSystem::Toast(Done, 3);
    } else {
        SetStatus(Failed);
        ToastSystem::Toast(Failed, 3);
    }
}

void ExportWindow::Build(AppContext& ctx) {
    if (!ctx.windows) return;
    Node* card = nullptr;
    auto& w = kit::MakeWindow<ExportWindow>(*ctx.windows, "ExportWindow", {640, 330}, card);
    Node& c = *card;

    Text& title = CreateText(c, "Title", ctx.Shape("ذخیرهٔ صدا"), palette::TitleSize - 6, palette::Saffron);
    title.alignment = TextAnchor::MiddleRight;
    title.bold = true;
    RectOf(title.GetNode()).Place({1, 1}, {520, 50}, {-28, -18}, {1, 1});
    Text& status = CreateText(c, "Status", ctx.Shape(Ready), palette::BodySize, palette::Ivory);
    status.alignment = TextAnchor::MiddleCenter;
    RectOf(status.GetNode()).Place({0.5f, 1}, {580, 80}, {0, -78}, {0.5f, 1});
    w.status = &status;
    Image& track = CreateImage(c, "ProgressTrack", palette::NightLapis, 5);
    RectOf(track.GetNode()).Place({0.5f, 1}, {560, 10}, {0, -176}, {0.5f, 1});
    Image& fill = CreateImage(track.GetNode(), "Progress", palette::Saffron, 5);
    RectOf(fill.GetNode()).Stretch();
    // The image spans the whole 560-wide track and fillAmount cuts it, so 0.5 shows 280.
    fill.type = Image::Type::Filled;
    fill.fillMethod = Image::FillMethod::Horizontal;
    fill.fillAmount = 0;
    w.bar = &fill;

    Button& ogg =
        CreateButton(c, "OggButton", "OGG", palette::Saffron, palette::TextOnLight, palette::ButtonSize, 24);
    // Centres 110 either side of the middle, with widths of 200, leave a gap of 20 between the two
    // buttons.
    RectOf(ogg.GetNode()).Place({0.5f, 0}, {200, 52}, {110, 28}, {0.5f, 0});
    ogg.onClick.AddListener([&w] { w.Export(".ogg"); });
    Button& wav =
        CreateButton(c, "WavButton", "WAV", palette::Turquoise, palette::Ivory, palette::ButtonSize, 24);
    RectOf(wav.GetNode()).Place({0.5f, 0}, {200, 52}, {-110, 28}, {0.5f, 0});
    wav.onClick.AddListener([&w] { w.Export(".wav"); });
    w.oggButton = &ogg;
    w.wavButton = &wav;
    Button& close =
        CreateButton(c, "CloseButton", icons::Close, palette::PanelRaised, palette::Ivory, 22, 22);
    RectOf(close.GetNode()).Place({0, 1}, {44, 44}, {20, -20}, {0, 1});
    close.onClick.AddListener([&w] { w.Close(); });

    // The renderer is this same program, started again with --render-song.
    w.renderProgram = platform::ChildProcess::SelfPath();
    const char* home = std::getenv("HOME");
    // Headless runs, and a HOME that is unset or empty, export into the app's data folder instead
    // of Music.
    w.outputFolder = !ctx.settings.headless && home && *home ? std::filesystem::path(home) / "Music" / "Navaz"
                                                             : ctx.platform.files->DataPath() / "exports";
    w.workFolder = ctx.platform.files->CachePath() / "export";
}

} // namespace navaz
