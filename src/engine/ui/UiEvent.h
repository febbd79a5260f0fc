#pragma once
// UI happenings (a click, a new value) are the engine's events with listeners.

#include "engine/Event.h"

namespace engine::ui {

template <class... Args> using UiEvent = engine::Event<Args...>;

} // namespace engine::ui
