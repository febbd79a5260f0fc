#pragma once
// MIDI keyboards: note and controller messages from one MIDI source of the machine (an ALSA
// sequencer port on a player's machine, or JACK), which may come and go while the app runs.
// The main thread chooses the source and drains what arrived; the messages arrive on the MIDI
// system's own thread, which calls the wake function so the desktop loop runs a frame at once.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct MidiEvent {
    enum class Type : std::uint8_t {
        Message,      // a channel message: note on, note off or control change, checked
        Connected,    // `source` is now played from
        Disconnected, // `source` went away (unplugged) or was let go of
    };
    Type type = Type::Message;
    std::uint8_t status = 0; // 0x8n note off, 0x9n note on, 0xBn control change (n: channel)
    std::uint8_t data1 = 0, data2 = 0;
    std::string source; // Connected, Disconnected
};

class MidiInput {
  public:
    // A choice that plays from the first source found that is not a pass-through port.
    static constexpr const char* Any = "any";
    // A choice that plays from none.
    static constexpr const char* Off = "off";

    virtual ~MidiInput() = default;
    // Main thread. "any", "off", or a source: any source whose name contains it, ignoring case.
    virtual void Choose(std::string choice) = 0;
    virtual std::string Choice() const = 0;
    // Main thread: the events since the last call, appended in the order they came.
    virtual void Drain(std::vector<MidiEvent>& out) = 0;
    // Any thread: the sources on the machine as last looked at, and the one played from ("" for none).
    virtual std::vector<std::string> Sources() const = 0;
    virtual std::string Connected() const = 0;
    // Any thread; `wake` is called on the MIDI thread after events arrive.
    virtual void SetWake(std::function<void()> wake) = 0;
};

// Whether three bytes are a message the keyboard plays: note off, note on or control change
// with both data bytes below 0x80. Anything else from outside is dropped.
bool IsPlayableMidi(const std::uint8_t* bytes, std::size_t size);

} // namespace platform
