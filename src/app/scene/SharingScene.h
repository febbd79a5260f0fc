#pragma once

namespace navaz {

struct AppContext;

// The online page (category column, recycled song list, next-page control) and the windows of
// song sharing: profile, avatars, rating, the song window and the upload dialog. After the
// online client, whose manager the page's calls go through.
void BuildSharing(AppContext& context);

} // namespace navaz
