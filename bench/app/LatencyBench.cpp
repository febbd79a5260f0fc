// Key press to sound, the whole path, in one process: presses are pushed into SDL's event
// queue at random moments while the real desktop loop runs the app on the instrument page,
// the real audio engine mixes into a device that notes when it took each buffer, and the
// figure is the time from a press's event to the moment the device took the buffer holding
// the first sample of its note.
//
//   latency_bench [--presses N] [--buffer FRAMES] [--busy] [--offscreen]
//
// --busy loads every core with a spinning thread for as long as the presses last. Without a
// DISPLAY the bench starts an Xvfb of its own for the window and stops it at the end; there
// presenting a frame copies it to the X server, which is most of a painted frame's cost.
// --offscreen uses SDL's offscreen video driver instead (no X server: presenting is a copy in
// memory, and SDL waits for events by polling every millisecond).

#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/DesktopLoop.h"
#include "app/PlatformSetup.h"
#include "engine/RealClock.h"
#include "instrument/OrgManager.h"
#include "platform/DesktopWindow.h"
#include "platform/GlRenderer.h"
#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioRenderer.h"
#include "platform/audio/NullAudioDevice.h"
#include "screens/FadeSystem.h"
#include "screens/MenuManager.h"

extern char** environ;

namespace {

std::int64_t NowNs() {
    return platform::AudioEngine::NowNs();
}

// Pulls buffers like a sound card (the null device's exact period) and notes, for every
// buffer, its first engine frame and the moment the mix handed it over.
class TimestampedDevice final : public platform::AudioDevice, public platform::AudioRenderCallback {
  public:
    explicit TimestampedDevice(std::unique_ptr<platform::AudioDevice> device) : inner(std::move(device)) {}
    ~TimestampedDevice() override { Stop(); }

    bool Start(platform::AudioRenderCallback& cb) override {
        callback = &cb;
        return inner->Start(*this);
    }
    void Stop() override { inner->Stop(); }
    std::string DriverName() const override { return inner->DriverName() + " (timestamped)"; }
    std::string DeviceName() const override { return inner->DeviceName(); }
    int BufferFrames() const override { return inner->BufferFrames(); }
    double OutputLatencySeconds() const override { return inner->OutputLatencySeconds(); }
    bool IsRealtime() const override { return inner->IsRealtime(); }

    void Prepare(int rate, int frames) override { callback->Prepare(rate, frames); }
    void Release() override { callback->Release(); }
    void Process(float* out, int frames) noexcept override {
        callback->Process(out, frames);
        const std::uint64_t n = count.load(std::memory_order_relaxed);
        records[n % records.size()] = {framesSoFar, frames, NowNs()};
        framesSoFar += frames;
        count.store(n + 1, std::memory_order_release);
    }

    // When the buffer holding engine frame `frame` was taken; -1 if it is no longer known.
    std::int64_t TakenNs(std::int64_t frame) const {
        const std::uint64_t n = count.load(std::memory_order_acquire);
        for (std::uint64_t i = n; i > 0 && n - i < records.size(); --i) {
            const Record& r = records[(i - 1) % records.size()];
            if (frame >= r.firstFrame && frame < r.firstFrame + r.frames) return r.takenNs;
            if (r.firstFrame + r.frames <= frame) break;
        }
        return -1;
    }

  private:
    struct Record {
        std::int64_t firstFrame = 0;
        int frames = 0;
        std::int64_t takenNs = 0;
    };
    std::unique_ptr<platform::AudioDevice> inner;
    platform::AudioRenderCallback* callback = nullptr;
    std::array<Record, 1 << 16> records{};
    std::atomic<std::uint64_t> count{0};
    std::int64_t framesSoFar = 0;
};

// An X server of the bench's own when there is no display; stopped by its id.
class OwnXvfb {
  public:
    OwnXvfb() {
        if (std::getenv("DISPLAY")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen", "0",
                              "1280x720x24", "-nolisten",  "tcp",      nullptr};
        if (posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            pid = 0;
            return;
        }
        close(fds[1]);
        char number[16] = {};
        ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got <= 0) return;
        std::string display = ":" + std::string(number, std::strcspn(number, "\n"));
        setenv("DISPLAY", display.c_str(), 1);
    }
    ~OwnXvfb() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

  private:
    pid_t pid = 0;
};

struct Options {
    int presses = 1000;
    int buffer = 128;
    bool busy = false;
    bool offscreen = false;
};

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--busy")
            o.busy = true;
        else if (a == "--offscreen")
            o.offscreen = true;
        else if (a == "--presses" && i + 1 < argc)
            o.presses = std::max(1, std::atoi(argv[++i]));
        else if (a == "--buffer" && i + 1 < argc)
            o.buffer = std::atoi(argv[++i]);
        else
            return std::nullopt;
    }
    return o;
}

// Where the presses land: computer keys of the lower row and mouse clicks on white keys.
const SDL_Scancode RowKeys[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};

void PushKey(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
}

void PushMouse(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.which = 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())));
    return sorted[i];
}

} // namespace

int main(int argc, char** argv) {
    auto options = Parse(argc, argv);
    if (!options || !platform::IsValidBufferFrames(options->buffer)) {
        std::cerr << "usage: latency_bench [--presses N] [--buffer FRAMES] [--busy] [--offscreen]\n";
        return 2;
    }
    if (options->offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::optional<OwnXvfb> xvfb;
    if (!options->offscreen) xvfb.emplace();
    const auto root = std::filesystem::temp_directory_path() / ("navaz-latency-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);

    navaz::AppSettings s;
    s.dataDir = root / "data";
    s.cacheDir = root / "cache";
    s.devMode = true; // opens on the instrument
    s.startScene = "App";
    s.audioBufferFrames = options->buffer;
    std::ostringstream logText; // the app's log stays out of the figures
    auto platform = navaz::CreatePlatform(s, logText);
    // The app's own engine, on a device whose buffers carry their moments.
    platform->audio.reset();
    auto device =
        std::make_unique<TimestampedDevice>(std::make_unique<platform::NullAudioDevice>(options->buffer));
    TimestampedDevice* timed = device.get();
    platform->audio = std::make_unique<platform::AudioEngine>(std::move(device), platform->log.get());
    platform->audio->Start();

    auto window = std::make_unique<platform::DesktopWindow>(*platform->log, platform->files->AssetsPath());
    if (!window->Ready()) {
        std::cerr << "latency_bench: no window (is Xvfb installed?)\n";
        return 1;
    }
    window->Renderer()->SetCachePath(platform->files->CachePath());
    platform::AudioEngine* audio = platform->audio.get();
    std::mutex startedLock;
    std::vector<std::int64_t> started; // engine frame of each note's first sample
    audio->onEvent = [&](const platform::AudioEvent& e) {
        if (e.type != platform::AudioEventType::StreamStarted) return;
        std::lock_guard lock(startedLock);
        started.push_back(e.frame);
    };

    int status = 0;
    {
        navaz::App app(s, std::move(platform));
        app.GetWorld().SetClock(std::make_unique<engine::RealClock>());
        app.SetRenderer(window->Renderer());
        app.Start();
        navaz::DesktopLoop loop(app, *window);

        // Until the keyboard is ready, the start-up fade has cleared and no window is open.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto ready = [] {
            return navaz::OrgManager::instance && navaz::OrgManager::instance->KeyboardReady() &&
                   navaz::FadeSystem::p && navaz::FadeSystem::p->Level() == 0 &&
                   !navaz::MenuManager::IsOpenWindow();
        };
        while (!ready() && std::chrono::steady_clock::now() < giveUp && loop.Turn()) {
        }
        if (!ready()) {
            std::cerr << "latency_bench: the keyboard did not become ready\n";
            return 1;
        }

        loop.ResetStats(); // the figures cover the presses, not the start-up
        std::atomic<bool> done{false};
        std::vector<std::thread> load;
        if (options->busy)
            for (unsigned i = 0; i < std::thread::hardware_concurrency(); ++i)
                load.emplace_back([&done] {
                    volatile std::uint64_t x = 0;
                    while (!done.load(std::memory_order_relaxed))
                        for (int k = 0; k < 10000; ++k)
                            x = x + static_cast<std::uint64_t>(k);
                });

        std::vector<double> latencies;
        int missed = 0;
        std::thread injector([&] {
            std::mt19937 random(12345);
            std::uniform_int_distribution<int> gap(3000, 20000), hold(8000, 30000), jitter(0, 999);
            size_t seen = 0;
            for (int i = 0; i < options->presses; ++i) {
                std::this_thread::sleep_for(std::chrono::microseconds(gap(random) + jitter(random)));
                const bool useMouse = i % 2 == 1;
                const SDL_Scancode code = RowKeys[i % 7];
                const int x = 200 + 130 * (i % 7), y = 600;
                const std::int64_t t0 = NowNs();
                if (useMouse)
                    PushMouse(x, y, true);
                else
                    PushKey(code, true);
                std::int64_t frame = -1;
                const std::int64_t until = t0 + 300'000'000;
                while (NowNs() < until) {
                    {
                        std::lock_guard lock(startedLock);
                        if (started.size() > seen) {
                            frame = started[seen];
                            seen = started.size();
                            break;
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                // The note leaves the mix after the limiter's look-ahead.
                const std::int64_t taken =
                    frame >= 0 ? timed->TakenNs(frame + platform::AudioRenderer::OutputDelayFrames) : -1;
                if (taken < 0)
                    ++missed;
                else
                    latencies.push_back(static_cast<double>(taken - t0) / 1e6);
                std::this_thread::sleep_for(std::chrono::microseconds(hold(random)));
                if (useMouse)
                    PushMouse(x, y, false);
                else
                    PushKey(code, false);
            }
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        });
        loop.Run();
        injector.join();
        done = true;
        for (auto& t : load)
            t.join();
        app.Quit();
        app.SetRenderer(nullptr);

        std::sort(latencies.begin(), latencies.end());
        double mean = 0;
        for (double v : latencies)
            mean += v;
        if (!latencies.empty()) mean /= static_cast<double>(latencies.size());
        const double period = 1000.0 * timed->BufferFrames() / platform::AudioDevice::SampleRate;
        std::printf(
            "event to first sample in a device buffer, %zu presses%s, %d-frame buffer (%.2f ms), %s%s\n",
            latencies.size(), missed ? (" (" + std::to_string(missed) + " not heard)").c_str() : "",
            timed->BufferFrames(), period, SDL_GetCurrentVideoDriver(),
            options->busy ? ", every core busy" : ", idle");
        std::printf("  p50 %.2f ms   p90 %.2f ms   p99 %.2f ms   max %.2f ms   mean %.2f ms\n",
                    Percentile(latencies, 0.5), Percentile(latencies, 0.9), Percentile(latencies, 0.99),
                    latencies.empty() ? 0.0 : latencies.back(), mean);
        const navaz::DesktopLoop::Stats& st = loop.GetStats();
        std::printf(
            "  loop: %lld frames run for input, %lld of them in a paint's pause; %lld painted; longest step "
            "%.2f ms; paint mean %.2f ms, longest %.2f ms\n",
            static_cast<long long>(st.inputFrames + st.pausedFrames), static_cast<long long>(st.pausedFrames),
            static_cast<long long>(st.paintedFrames), st.longestStepMs,
            st.paintedFrames ? st.paintMsTotal / static_cast<double>(st.paintedFrames) : 0.0,
            st.longestPaintMs);
        if (missed) status = 1;
    }
    window.reset();
    std::filesystem::remove_all(root);
    return status;
}
