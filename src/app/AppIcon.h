#pragma once
// The app's icon, drawn as the first page draws itself: the name in saffron over the tiled
// night lapis of the backdrop, by the app's own renderer (offscreen), with the corners rounded
// off. Below 48 pixels four letters cannot be read, so the small sizes carry the first letter
// alone, as the window's own icon does. Main thread only.
#include <filesystem>
#include <span>
#include <string>

#include "platform/Picture.h"

namespace platform {
class Log;
}

namespace navaz {

class AppIcon {
  public:
    // The sizes a desktop's icon theme looks for.
    static std::span<const int> Sizes();
    // The icon at `size` pixels square; false (see the log) when the renderer cannot start.
    static bool Render(int size, platform::Picture& out, platform::Log& log);
    // <folder>/<size>x<size>/apps/<name>.png for every size, as the hicolor theme lays them out.
    static bool WriteTheme(const std::filesystem::path& folder, const std::string& name, std::string& error);
};

} // namespace navaz
