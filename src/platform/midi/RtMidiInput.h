#pragma once
// MidiInput through RtMidi: the ALSA sequencer (a player's machine; PipeWire and JACK bridge
// into it) or JACK itself. A watcher thread looks at the sources twice a second, opens the
// chosen one when it appears and reports when it disappears; every RtMidi object lives on that
// thread. Without a working MIDI system (no ALSA sequencer, no JACK server) it says so once in
// the log and keeps looking every few seconds.

#include "platform/midi/MidiInput.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class Log;

class RtMidiInput final : public MidiInput {
  public:
    enum class Api { Alsa, Jack };
    static constexpr std::chrono::milliseconds ScanEvery{500};
    static constexpr std::chrono::seconds RetryEvery{5};

    // `clientName` names the app's own ports (and keeps "any" from choosing them).
    RtMidiInput(Api api, std::string choice, Log* log, std::string clientName = "Navaz");
    ~RtMidiInput() override;

    void Choose(std::string choice) override;
    std::string Choice() const override;
    void Drain(std::vector<MidiEvent>& out) override;
    std::vector<std::string> Sources() const override;
    std::string Connected() const override;
    void SetWake(std::function<void()> wake) override;

    // Messages that failed IsPlayableMidi (sysex, clock, broken bytes): dropped and counted.
    std::uint64_t Dropped() const { return dropped.load(); }

  private:
    struct Watcher;
    void Run();
    void Push(MidiEvent e);
    static void OnMessage(double, std::vector<unsigned char>* message, void* self);

    Api api;
    Log* log;
    std::string clientName;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::string choice;
    bool stopping = false;
    std::vector<MidiEvent> queue;
    std::vector<std::string> sources;
    std::string connected;
    std::function<void()> wake;
    std::atomic<std::uint64_t> dropped{0};
    std::thread thread;
};

} // namespace platform
