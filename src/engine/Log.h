#pragma once
// Where the engine reports errors caught inside steps and routines. The app points it at
// the platform log; tests may collect the lines. Main thread only.

#include <functional>
#include <string_view>

namespace engine {

enum class LogLevel { Debug, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view)>;

} // namespace engine
