#include "platform/audio/SdlAudioDevice.h"

#include <SDL.h>
#include <dlfcn.h>

namespace platform {

namespace {

// Without a sound card ALSA writes a screenful of its own errors to stderr before SDL
// gives up; SDL's error string already says what went wrong, so we keep only that.
// ALSA is looked up at run time, as SDL itself does: it need not be installed.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!alsa) return true;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaError);
        return true; // the library stays loaded: SDL opens the same one
    }();
    (void)done;
}

} // namespace

SdlAudioDevice::SdlAudioDevice(int bufferFrames) : requestedFrames(bufferFrames) {}

SdlAudioDevice::~SdlAudioDevice() {
    Stop();
    if (deviceId != 0) SDL_CloseAudioDevice(deviceId);
    if (subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::Open() {
    if (deviceId != 0) return true;
    if (!subsystemStarted) {
        QuietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            lastError = SDL_GetError();
            return false;
        }
        subsystemStarted = true;
    }
    if (const char* driver = SDL_GetCurrentAudioDriver()) driverName = driver;

    SDL_AudioSpec want{};
    want.freq = SampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Only the buffer size may differ: SDL converts rate and format for us, so the mix
    // stays 48 kHz float whatever the card wants.
    std::string refused;
    for (int frames = requestedFrames;; frames *= 2) {
        want.samples = static_cast<Uint16>(frames);
        deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (deviceId != 0) break;
        lastError = SDL_GetError();
        if (refused.empty()) refused = lastError;
        if (frames >= MaxFallbackFrames || frames >= 8192) return false;
    }
    if (have.samples != requestedFrames)
        bufferNote = "the device did not take " + std::to_string(requestedFrames) + " frames" +
                     (refused.empty() ? std::string(" (it chose its own size)") : " (" + refused + ")") +
                     "; " + std::to_string(have.samples) + " in use";
    obtainedFrames = have.samples;
    return true;
}

bool SdlAudioDevice::Start(AudioRenderCallback& cb) {
    if (running) return true;
    if (!Open()) return false;
    callback = &cb;
    callback->Prepare(SampleRate, obtainedFrames);
    running = true;
    SDL_PauseAudioDevice(deviceId, 0);
    return true;
}

void SdlAudioDevice::Stop() {
    if (!running) return;
    SDL_PauseAudioDevice(deviceId, 1);
    // Locking waits for a callback in progress to finish.
    SDL_LockAudioDevice(deviceId);
    running = false;
    SDL_UnlockAudioDevice(deviceId);
    callback->Release();
    callback = nullptr;
}

double SdlAudioDevice::OutputLatencySeconds() const {
    // SDL does not report the driver's queue; its back ends keep about one more period
    // queued behind the one being filled, so two periods is the honest estimate.
    return 2.0 * obtainedFrames / SampleRate;
}

void SdlAudioDevice::Callback(void* self, std::uint8_t* stream, int bytes) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (!device->running || device->callback == nullptr) {
        SDL_memset(stream, 0, static_cast<std::size_t>(bytes));
        return;
    }
    device->callback->Process(out, frames);
}

} // namespace platform
