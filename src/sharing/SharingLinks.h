#pragma once
// The calls the song pages make into the recorder's player and the buy window, in the scene's
// registry; each does nothing until the builder of the part that answers it fills it in.
// Main thread only.
#include <functional>
#include <string>

#include "recording/RecordClip.h"

namespace navaz {

struct SharingLinks {
    // Plays `clip` on the note lane from the online page, training mode off, under the loading
    // overlay.
    std::function<void(RecordClip clip)> playSong;
    // The buy window: `onBought` runs once the coins are paid.
    std::function<void(int coins, const std::string& text, std::function<void()> onBought)> buy;
};

} // namespace navaz
