#pragma once
// The play screen over the keyboard: the instrument panel, the recorder's controls, tempo and
// tuning, the keyboard scroll bar, back, coins, the video and ad offers, and the first-run hints.

namespace engine {
class Node;
}

namespace navaz {

struct AppContext;
class OrgManager;
class OrgMenuManager;
class ValueResources;

OrgMenuManager& BuildPlayScreen(AppContext& ctx, engine::Node& page, OrgManager& keyboard,
                                ValueResources& catalogue);

} // namespace navaz
