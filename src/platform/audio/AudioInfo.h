#pragma once
// What `navaz --audio-info` prints: the driver, the buffer size, the device's own
// latency and the measured time from a play command to its first sample in a device
// buffer. Opens the output device briefly (about half a second of silent plays).

#include <ostream>

namespace platform {

// Main thread. bufferFrames 0 means the default (128). Returns false when no device could
// be measured (the text says why).
bool PrintAudioInfo(std::ostream& out, int bufferFrames);

} // namespace platform
