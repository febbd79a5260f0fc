#include "app/PlatformSetup.h"

#include <ostream>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/OfflineAudioDevice.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/midi/RtMidiInput.h"

namespace navaz {

std::unique_ptr<platform::Platform> CreatePlatform(const AppSettings& settings, std::ostream& logStream) {
    auto p = std::make_unique<platform::Platform>();
    p->log = std::make_unique<platform::StreamLog>(logStream);
    // The key is a secret wherever it turns up in a log line.
    if (!settings.apiKey.empty()) p->log->AddSecret(settings.apiKey);
    // Debug lines are for developers.
    if (!settings.devMode) p->log->SetMinimumLevel(platform::LogLevel::Warning);
    auto files = std::make_unique<platform::DesktopFiles>(
        platform::FolderSettings{settings.dataDir, settings.cacheDir, {}}, *p->log);
    p->files = std::move(files);
    p->device = std::make_unique<platform::DesktopDevice>(*p->files, *p->log);
    p->textShaper = std::make_unique<platform::FriBidiShaper>();
    // Headless: the offline device, mixed by the runner after every frame of the manual clock,
    // so a run sounds the same on any machine.
    std::unique_ptr<platform::AudioDevice> output;
    if (settings.headless)
        output = std::make_unique<platform::OfflineAudioDevice>(
            platform::IsValidBufferFrames(settings.audioBufferFrames)
                ? settings.audioBufferFrames
                : platform::AudioDevice::DefaultBufferFrames);
    else
        output = platform::OpenAudioOutput({settings.audioBufferFrames, true}, p->log.get());
    p->audio = std::make_unique<platform::AudioEngine>(std::move(output), p->log.get());
    p->audio->Start();
    // A headless run plays MIDI only when asked: tests and scripted runs must not pick up
    // whatever keyboard the machine has.
    if (!settings.headless || !settings.midiIn.empty())
        p->midi = std::make_unique<platform::RtMidiInput>(
            settings.midiApi == "jack" ? platform::RtMidiInput::Api::Jack : platform::RtMidiInput::Api::Alsa,
            settings.midiIn.empty() ? platform::MidiInput::Any : settings.midiIn, p->log.get());
    p->http = std::make_unique<platform::CurlHttpClient>(
        platform::CurlHttpClient::Options{{}, std::string("navaz/") + NAVAZ_VERSION}, p->log.get());
    return p;
}

} // namespace navaz
