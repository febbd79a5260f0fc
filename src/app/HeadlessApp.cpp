/*
 * Runs the App without a window, on a manual clock, with events handed in by the caller or by an
 * input script. Events wait on no real time: they are given to the app, and Step then runs a frame
 * and mixes that frame's stretch of sound, so picture and sound advance together. A WavStream
 * records the mix if asked, and Render reads the picture back from the offscreen renderer. Run
 * ties these together for a whole script and turns failures into the exit code.
 */
#include "app/HeadlessApp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

#include "app/PlatformSetup.h"
#include "engine/ManualClock.h"
#include "platform/GlRenderer.h"
#include "platform/audio/OfflineAudioDevice.h"

namespace navaz {

// 16-bit stereo PCM written as the frames come, so a long run needs no memory for its sound.
// The sizes go into the header at the end; until then the file has a ".part" name.
class HeadlessApp::WavStream {
  public:
    explicit WavStream(std::filesystem::path file) : path(std::move(file)), part(path) {
        part += ".part";
        out.open(part, std::ios::binary | std::ios::trunc);
        const char header[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                                 ' ', 16,  0,   0,   0,  1, 0,   2,   0,   0,   0,   0,   0,   0,   0,
                                 0,   0,   4,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
        out.write(header, sizeof header);
        Put32(24, platform::AudioDevice::SampleRate);
        // Bytes per second: a frame is two samples of two bytes, so 48000 frames make 192000.
        Put32(28, platform::AudioDevice::SampleRate * 4);
    }
    ~WavStream() {
        // Still open means that Finish did not close it, so the recording is incomplete and its
        // ".part" file goes.
        if (out.is_open()) {
            out.close();
            std::error_code ec;
            std::filesystem::remove(part, ec);
        }
    }
    bool Opened() const { return out.good(); }
    const std::filesystem::path& Part() const { return part; }

    void Append(std::span<const float> interleaved) {
        if (tooLong || !out) return;
        // Checked before writing, and a block is taken whole or not at all. Once over the limit,
        // later blocks are dropped and Finish reports it.
        if (dataBytes + interleaved.size() * 2 > MaxDataBytes) {
            tooLong = true;
            return;
        }
        samples.resize(interleaved.size() * 2);
        for (size_t i = 0; i < interleaved.size(); ++i) {
            const float v = std::clamp(interleaved[i], -1.0f, 1.0f);
            // Rounded, then made unsigned so that the shift below brings in no sign bits: 0.5
            // becomes 16384, bytes 00 40, and -1 becomes -32767, bytes 01 80.
            const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
            samples[2 * i] = static_cast<char>(s & 0xff);
            samples[2 * i + 1] = static_cast<char>(s >> 8);
        }
        out.write(samples.data(), static_cast<std::streamsize>(samples.size()));
        dataBytes += samples.size();
    }

    bool Finish(std::string& error) {
        if (tooLong) {
            error = "the run is longer than a WAV file holds (4 GiB, about 6 hours)";
            return false;
        }
        // The RIFF size leaves out its own first 8 bytes: 44 of header less 8 is 36, plus the
        // sound.
        Put32(4, static_cast<std::uint32_t>(36 + dataBytes));
        Put32(40, static_cast<std::uint32_t>(dataBytes));
        // Closing flushes what is buffered, so a full disk shows here, before the file gets its
        // final name.
        out.close();
        if (out.fail()) {
            error = "cannot write " + part.string();
            return false;
        }
        std::error_code ec;
        std::filesystem::rename(part, path, ec);
        if (ec) {
            std::filesystem::remove(part, ec);
            error = "cannot move " + part.string() + " into place";
            return false;
        }
        return true;
    }

  private:
    // Keeps 36 + dataBytes within the header's 32-bit size field.
    static constexpr std::uint64_t MaxDataBytes = 0xFFFFFFF0ull - 36;

    // Writes a little-endian number at a header position, then returns to the end, where the next
    // Append must go on.
    void Put32(std::streamoff at, std::uint32_t v) {
        const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                           static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
        const std::streamoff end = out.tellp();
        out.seekp(at);
        out.write(b, 4);
        out.seekp(end);
    }

    // `path` stays declared before `part`, which the constructor initialises from it.
    std::filesystem::path path, part;
    std::ofstream out;
    std::vector<char> samples;
    std::uint64_t dataBytes = 0;
    bool tooLong = false;
};

// The renderer is made while the platform is still held here; after the move, settings and
// platform are reached through the app.
HeadlessApp::HeadlessApp(AppSettings settings, std::ostream& log) {
    settings.headless = true;
    auto platform = CreatePlatform(settings, log);
    renderer = platform::GlRenderer::CreateOffscreen(*platform->log, platform->files->AssetsPath(),
                                                     static_cast<int>(App::CanvasWidth),
                                                     static_cast<int>(App::CanvasHeight));
    renderer->SetCachePath(platform->files->CachePath());
    app = std::make_unique<App>(std::move(settings), std::move(platform));
    app->GetWorld().SetClock(std::make_unique<engine::ManualClock>(FrameSeconds));
    app->SetRenderer(renderer.get());
    // Null if the device is of another kind; Step then mixes nothing.
    mixer = dynamic_cast<platform::OfflineAudioDevice*>(&app->GetPlatform().audio->Device());
    audio.assign(2 * AudioFramesPerStep, 0.0f);
    if (!app->Settings().audioOut.empty()) StartAudioOut(app->Settings().audioOut);
    app->Start();
}

HeadlessApp::~HeadlessApp() {
    // A recording that Run or the caller has not finished is completed here, while the app's log
    // still exists.
    if (audioOut) {
        std::string error;
        if (!FinishAudioOut(&error)) app->GetPlatform().log->Error("headless: " + error);
    }
    // The app (and its scene's components) go before the renderer whose metrics they use.
    app.reset();
    renderer.reset();
}

bool HeadlessApp::Ready() const {
    return renderer && renderer->Ready();
}

void HeadlessApp::Send(const platform::PlatformEvent& e) {
    app->HandleEvent(e);
}

namespace {
platform::PlatformEvent PointerEvent(platform::PlatformEventType type, int fingerId, engine::Vector2 p) {
    platform::PlatformEvent e;
    e.type = type;
    e.fingerId = fingerId;
    e.position = p;
    return e;
}
} // namespace

void HeadlessApp::Down(int f, engine::Vector2 p) {
    Send(PointerEvent(platform::PlatformEventType::PointerDown, f, p));
}

void HeadlessApp::Move(int f, engine::Vector2 p) {
    Send(PointerEvent(platform::PlatformEventType::PointerMove, f, p));
}

void HeadlessApp::Up(int f, engine::Vector2 p) {
    Send(PointerEvent(platform::PlatformEventType::PointerUp, f, p));
}

// Press and release fall in separate frames, so a tap takes two.
void HeadlessApp::Tap(engine::Vector2 p, int f) {
    Down(f, p);
    Step();
    Up(f, p);
    Step();
}

void HeadlessApp::Key(engine::KeyCode key, bool down) {
    platform::PlatformEvent e;
    e.type = down ? platform::PlatformEventType::KeyDown : platform::PlatformEventType::KeyUp;
    e.key = key;
    Send(e);
}

void HeadlessApp::Back() {
    Key(engine::KeyCode::Escape, true);
    Step();
    Key(engine::KeyCode::Escape, false);
    Step();
}

void HeadlessApp::TypeText(std::string_view utf8) {
    platform::PlatformEvent e;
    e.type = platform::PlatformEventType::Text;
    e.text = utf8;
    Send(e);
}

void HeadlessApp::Step(long frames) {
    for (long i = 0; i < frames; ++i) {
        app->Step();
        ++frame;
        // The frame's commands are heard from the first sample of its own stretch of sound.
        if (mixer) mixer->Render(audio.data(), AudioFramesPerStep);
        // Without a mixer the buffer keeps its zeros, and the recording gets silence of the same
        // length.
        if (audioOut) audioOut->Append(audio);
    }
}

bool HeadlessApp::StartAudioOut(const std::filesystem::path& file) {
    // The old stream goes before the new one opens: for the same file, its destructor would
    // otherwise remove the new ".part".
    audioOut.reset();
    audioOutFailed = false;
    auto stream = std::make_unique<WavStream>(file);
    if (!stream->Opened()) {
        app->GetPlatform().log->Error("headless: cannot write " + stream->Part().string());
        audioOutFailed = true;
        return false;
    }
    audioOut = std::move(stream);
    return true;
}

bool HeadlessApp::FinishAudioOut(std::string* error) {
    std::string why = "no sound is being recorded";
    const bool ok = audioOut && audioOut->Finish(why);
    // Dropped whether or not it succeeded, so a second call reports that nothing is being
    // recorded.
    audioOut.reset();
    if (!ok && error) *error = why;
    return ok;
}

// The picture belongs to this object, and the next Render overwrites it.
const platform::Picture* HeadlessApp::Render() {
    if (!Ready()) return nullptr;
    app->Render();
    return renderer->ReadPixels(picture) ? &picture : nullptr;
}

bool HeadlessApp::Screenshot(const std::filesystem::path& file) {
    const platform::Picture* shot = Render();
    if (!shot) return false;
    std::string error;
    if (shot->SavePng(file, &error)) return true;
    app->GetPlatform().log->Error(error);
    return false;
}

int HeadlessApp::Run(const InputScript& script, long frames,
                     const std::vector<ScreenshotRequest>& screenshots) {
    struct Due {
        long frame;
        const ScriptEntry* entry;
    };
    std::vector<Due> due;
    for (const ScriptEntry& e : script.Entries())
        due.push_back({(e.frame >= 0 ? e.frame : FrameForTime(e.time, FrameSeconds)) + e.laterFrames, &e});
    // Stable: entries of the same frame keep the script's order.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.frame < b.frame; });
    // Frames count from 1, and those already stepped are included: after 40 steps, a `frames` of
    // 100 runs 60 more.
    const long last = frames > 0 ? frames : std::max(1L, script.LastFrame(FrameSeconds) + 1);
    int status = 0;
    size_t next = 0;
    for (long f = frame + 1; f <= last; ++f) {
        // Events go in before the step that should see them. "<=" also lets through entries due at
        // frame 0 or at frames already past.
        while (next < due.size() && due[next].frame <= f)
            Send(due[next++].entry->event);
        Step();
        for (const ScreenshotRequest& s : screenshots)
            if (s.frame == f || (s.frame < 0 && f == last))
                if (!Screenshot(s.file)) status = 1;
        if (app->QuitRequested()) break;
    }
    app->Quit();
    // A recording that could not be opened does not stop the run, but it does fail it.
    if (audioOutFailed) status = 1;
    if (audioOut) {
        std::string error;
        if (!FinishAudioOut(&error)) {
            app->GetPlatform().log->Error("headless: " + error);
            status = 1;
        }
    }
    return status;
}

} // namespace navaz
