// navaz: the desktop app, or with --headless the same app without window or sound card.

#include <iostream>
#include <string>
#include <vector>

#include "app/DesktopApp.h"
#include "app/Flags.h"
#include "app/SongRender.h"
#include "app/StartupSong.h"
#if __has_include("platform/audio/AudioInfo.h")
#include "platform/audio/AudioInfo.h"
#define NAVAZ_HAS_AUDIO_INFO 1
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto settings = navaz::ParseFlags(args);
    if (!settings) {
        std::cerr << "navaz: " << settings.Error().message << '\n';
        return 2;
    }
    if (settings->version) {
        std::cout << "navaz " << NAVAZ_VERSION << '\n';
        return 0;
    }
    if (settings->help) {
        std::cout << navaz::FlagsUsage();
        return 0;
    }
    if (settings->audioInfo) {
#ifdef NAVAZ_HAS_AUDIO_INFO
        return platform::PrintAudioInfo(std::cout, settings->audioBufferFrames) ? 0 : 1;
#else
        std::cerr << "navaz: this build has no audio engine\n";
        return 1;
#endif
    }
    if (!settings->renderIn.empty())
        return navaz::SongRender::Main(settings->renderIn, settings->renderOut, settings->renderSet);
    // A song to open is read before anything starts, so a bad file is named at once.
    if (auto checked = navaz::StartupSong::Check(*settings); !checked) {
        std::cerr << "navaz: " << checked.Error().message << '\n';
        return 2;
    }
    return settings->headless ? navaz::RunHeadless(*settings) : navaz::RunDesktop(*settings);
}
