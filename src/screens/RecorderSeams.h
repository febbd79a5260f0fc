#pragma once
// What the play screen and the instrument panel take from the recorder, in the scene's registry.
// The recorder fills it in when its builder runs; until then the key events come from the
// keyboard's own relay and the rest does nothing (nothing is ever recording). Main thread only.
#include <functional>

#include "engine/Event.h"

namespace engine {
class Node;
}

namespace navaz {

class DataTypeBase;

struct RecorderSeams {
    // Raised with the key's midi number on every press and release.
    engine::Event<int>* onKeyDown = nullptr;
    engine::Event<int>* onKeyUp = nullptr;
    // Raised when a recording stops.
    engine::Event<>* onStopRecord = nullptr;

    std::function<bool()> isRecording;
    std::function<bool()> isTrainingMode;
    // Stop(save): a take that meets its limits is saved when `save` is false, as the recorder's
    // own Stop does.
    std::function<void(bool)> stop;
    std::function<void()> clear;
    std::function<void()> resetRecorderButton;
    std::function<void(float)> onChangeKeyboardScroll;
    std::function<void(DataTypeBase&)> onSetOrgProfileItem;
    // The note lane's node, hidden when a recording goes out for publishing.
    engine::Node* lines = nullptr;

    bool IsRecording() const { return isRecording && isRecording(); }
    bool IsTrainingMode() const { return isTrainingMode && isTrainingMode(); }
};

} // namespace navaz
