/*
 * Run, on the watcher thread, repeats one scan: copy the choice, list the ports, pick the matching
 * one, close or open the input to suit, publish what was found and sleep. Notes from the open port
 * reach OnMessage on RtMidi's thread and go through Push into the same queue as the watcher's
 * Connected and Disconnected events, from which Drain takes them in order. One mutex guards the
 * choice, the stop flag, the queue, the published names and the wake function. Push locks it
 * itself, so it must be called with the mutex released.
 */
#include "platform/midi/RtMidiInput.h"

#include "platform/Log.h"

#include <RtMidi.h>

#include <algorithm>
#include <cctype>

#include <unistd.h>

namespace platform {

// The size is checked before any byte is read. Masking off the channel turns 0x93 into 0x90, a
// note on; a one-byte clock message or a two-byte program change fails on its size.
bool IsPlayableMidi(const std::uint8_t* b, std::size_t size) {
    if (size != 3 || !b) return false;
    const std::uint8_t kind = b[0] & 0xF0;
    return (kind == 0x80 || kind == 0x90 || kind == 0xB0) && b[1] < 0x80 && b[2] < 0x80;
}

namespace {

// The cast matters for names with bytes above 0x7F: tolower is undefined for a negative char.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

RtMidi::Api ToRtMidi(RtMidiInput::Api api) {
    return api == RtMidiInput::Api::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

std::vector<std::string> PortNames(RtMidiIn& in) {
    std::vector<std::string> names;
    const unsigned count = in.getPortCount();
    for (unsigned i = 0; i < count; ++i)
        names.push_back(in.getPortName(i));
    return names;
}

// Without the ALSA sequencer device RtMidi would print its failure on every attempt before it
// throws; a missing device is said once here, and looked for again quietly.
bool SequencerMissing(RtMidiInput::Api api, bool& warned, Log* log) {
    // A device that exists but may not be both read and written counts as missing too. JACK does
    // not need it, so that choice passes straight through.
    if (api != RtMidiInput::Api::Alsa || ::access("/dev/snd/seq", R_OK | W_OK) == 0) return false;
    if (!warned && log)
        log->Warning("MIDI: no ALSA sequencer (/dev/snd/seq; the snd-seq module?); MIDI keyboards play once "
                     "there is one");
    warned = true;
    return true;
}

// RtMidi reports warnings through this instead of printing them; the watcher reads them.
void KeepError(RtMidiError::Type, const std::string& text, void* slot) {
    *static_cast<std::string*>(slot) = text;
}

} // namespace

RtMidiInput::RtMidiInput(Api a, std::string c, Log* l, std::string name)
    : api(a), log(l), clientName(std::move(name)), choice(std::move(c)) {
    // Started in the body, when all the members that Run uses have been initialised.
    thread = std::thread([this] { Run(); });
}

RtMidiInput::~RtMidiInput() {
    {
        std::lock_guard guard(lock);
        // Set under the lock so that the change cannot fall between the watcher's test of its
        // condition and its going to sleep, where the notification would be lost.
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void RtMidiInput::Choose(std::string c) {
    {
        std::lock_guard guard(lock);
        choice = std::move(c);
    }
    changed.notify_all();
}

std::string RtMidiInput::Choice() const {
    std::lock_guard guard(lock);
    return choice;
}

void RtMidiInput::Drain(std::vector<MidiEvent>& out) {
    std::lock_guard guard(lock);
    out.insert(out.end(), queue.begin(), queue.end());
    queue.clear();
}

std::vector<std::string> RtMidiInput::Sources() const {
    std::lock_guard guard(lock);
    return sources;
}

// Published at the end of a scan, so it can lag slightly behind a Connected or Disconnected event
// already in the queue.
std::string RtMidiInput::Connected() const {
    std::lock_guard guard(lock);
    return connected;
}

void RtMidiInput::SetWake(std::function<void()> w) {
    std::lock_guard guard(lock);
    wake = std::move(w);
}

// Calls a copy of the wake function after releasing the lock, so the function may itself call
// Drain or SetWake. The copy also means that a function just replaced through SetWake can still be
// called once by a Push under way.
void RtMidiInput::Push(MidiEvent e) {
    std::function<void()> w;
    {
        std::lock_guard guard(lock);
        queue.push_back(std::move(e));
        w = wake;
    }
    if (w) w();
}

// Runs on RtMidi's callback thread; the time stamp is ignored. The drop count is atomic because it
// is changed without the lock.
void RtMidiInput::OnMessage(double, std::vector<unsigned char>* message, void* self) {
    auto* me = static_cast<RtMidiInput*>(self);
    if (!message || !IsPlayableMidi(message->data(), message->size())) {
        ++me->dropped;
        return;
    }
    MidiEvent e;
    e.status = (*message)[0];
    e.data1 = (*message)[1];
    e.data2 = (*message)[2];
    me->Push(std::move(e));
}

void RtMidiInput::Run() {
    std::unique_ptr<RtMidiIn> scanner, input;
    std::string scannerError, inputError;
    std::string openName, openChoice;
    auto nextTry = std::chrono::steady_clock::now();
    bool warned = false;

    // The chosen source among `names`: for "any" the first that is neither ours nor a
    // pass-through port (ALSA's "Midi Through" echoes whatever other programs send it).
    auto match = [&](const std::vector<std::string>& names, const std::string& want) -> std::string {
        // An empty choice means none, just like "off".
        if (want.empty() || Lower(want) == Off) return {};
        const std::string wanted = Lower(want);
        // The first match in the system's order wins: "piano" picks "USB Piano:Port 1" if that is
        // listed before another piano.
        for (const std::string& n : names) {
            const std::string name = Lower(n);
            if (name.rfind(Lower(clientName) + ":", 0) == 0) continue; // the app's own port
            if (wanted == Any ? name.find("through") == std::string::npos
                              : name.find(wanted) != std::string::npos)
                return n;
        }
        return {};
    };
    // The input is destroyed before the event is pushed, so that no note of the old source follows
    // its Disconnected. The lock must be free here, as a callback still running may be waiting for
    // it in Push.
    auto close = [&] {
        if (!input) return;
        input.reset();
        Push({MidiEvent::Type::Disconnected, 0, 0, 0, openName});
        openName.clear();
    };

    std::unique_lock guard(lock);
    while (!stopping) {
        const std::string want = choice;
        guard.unlock();

        // The device is looked for on each scan, which costs little; the RetryEvery pause applies
        // only after RtMidi has thrown.
        if (!scanner && std::chrono::steady_clock::now() >= nextTry && !SequencerMissing(api, warned, log)) {
            try {
                scanner = std::make_unique<RtMidiIn>(ToRtMidi(api), clientName + " watch");
                scanner->setErrorCallback(&KeepError, &scannerError);
            } catch (const RtMidiError& e) {
                if (!warned && log)
                    log->Warning("MIDI: no MIDI system (" + e.getMessage() +
                                 "); MIDI keyboards play once there is one");
                warned = true;
                nextTry = std::chrono::steady_clock::now() + RetryEvery;
            }
        }
        std::vector<std::string> names;
        try {
            if (scanner) names = PortNames(*scanner);
            const std::string target = match(names, want);
            // A changed choice closes the input even if it leads to the same source: going from
            // "any" to "piano" gives Disconnected, then Connected. The input also closes when
            // another source becomes the first match.
            if (input && (target.empty() || target != openName || want != openChoice)) close();
            if (!input && !target.empty()) {
                auto in = std::make_unique<RtMidiIn>(ToRtMidi(api), clientName);
                in->setErrorCallback(&KeepError, &inputError);
                // Notes and controllers only: no system exclusive, clock or active sensing.
                in->ignoreTypes(true, true, true);
                in->setCallback(&RtMidiInput::OnMessage, this);
                // Its own list: the order may differ from the scanner's.
                const std::vector<std::string> own = PortNames(*in);
                const auto at = std::find(own.begin(), own.end(), target);
                // The source may have gone since the scanner listed it; the new input is then
                // discarded and the next scan tries again.
                if (at != own.end()) {
                    in->openPort(static_cast<unsigned>(at - own.begin()), "keyboard");
                    // With an error callback set, openPort can fail without throwing, so only a
                    // port that reports itself open is kept.
                    if (in->isPortOpen()) {
                        input = std::move(in);
                        openName = target;
                        openChoice = want;
                        Push({MidiEvent::Type::Connected, 0, 0, 0, openName});
                        if (log) log->Debug("MIDI: playing from " + openName);
                    }
                }
            }
        } catch (const RtMidiError& e) {
            if (log) log->Warning("MIDI: " + e.getMessage());
            // Starts over from nothing: input and scanner are both dropped, and a new scanner is
            // made after RetryEvery at the earliest.
            close();
            scanner.reset();
            nextTry = std::chrono::steady_clock::now() + RetryEvery;
        }

        guard.lock();
        sources = std::move(names);
        connected = openName;
        // Comparing with `want` catches a Choose made while the lock was free during the scan; the
        // loop then goes round at once without waiting out ScanEvery.
        changed.wait_for(guard, ScanEvery, [&] { return stopping || choice != want; });
    }
    guard.unlock();
    // Destroyed here by hand because their error callbacks point to the two strings declared after
    // them, which would otherwise be destroyed first.
    input.reset();
    scanner.reset();
}

} // namespace platform
