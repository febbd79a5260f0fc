#pragma once
// The services the system reaches, set up once by app/ and handed to the scene builders.
// Each member is an abstract interface with one real implementation on this machine.
// A later service adds one line here (and one where app/ creates it), e.g.
//     std::unique_ptr<SoundPool> soundPool;
// Members are null until created; the app creates them all before the first scene.
// Main thread owns it; each service says which threads may call it.

#include <memory>

#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/TextShaper.h"
#include "platform/ads/AdNetwork.h"
#include "platform/analytics/AnalyticsService.h"
#include "platform/audio/AudioEngine.h"
#include "platform/clock/WallClock.h"
#include "platform/http/HttpClient.h"
#include "platform/midi/MidiInput.h"
#include "platform/notify/DesktopNotifier.h"
#include "platform/notify/NotificationScheduler.h"
#include "platform/url/UrlOpener.h"

namespace platform {

struct Platform {
    std::unique_ptr<Log> log;
    std::unique_ptr<Files> files;
    std::unique_ptr<Device> device;
    std::unique_ptr<TextShaper> textShaper;
    std::unique_ptr<AudioEngine> audio; // after log: it logs until it is gone
    std::unique_ptr<MidiInput> midi;    // null: no MIDI keyboards (headless runs unless asked)
    std::unique_ptr<WallClock> wallClock;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<NotificationScheduler> notifications; // after notifier and wallClock: it uses them
    std::unique_ptr<AdNetwork> ads;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<HttpClient> http; // after log: its worker may log until it is gone
};

} // namespace platform
