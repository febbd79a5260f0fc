#pragma once

namespace navaz {

struct AppContext;

// Loads assets/catalogue.json into ValueResources for the life of the process. A catalogue
// that is refused is logged as an error naming the entry, and nothing that needs it is
// built. Runs before the progression, which reads the catalogue.
void BuildCatalogue(AppContext& context);

// The instrument screen: the keyboard on the stage, the accompaniment players, the intro
// music, and the "Game" page over them (keyboard scroll bar); until a main menu exists the
// first page's button opens it.
void BuildGame(AppContext& context);

} // namespace navaz
