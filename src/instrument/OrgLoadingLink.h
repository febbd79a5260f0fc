#pragma once

#include "engine/Routine.h"

namespace navaz {

// The loading screen as the sound-set loading uses it. The loading overlay implements this
// and puts itself in the scene's registry; without one, loads run without an overlay.
class OrgLoadingLink {
  public:
    virtual ~OrgLoadingLink() = default;
    // Shows the overlay while `work` runs, then hides it.
    virtual void Loading(engine::Routine work) = 0;
    // 0 … 1.
    virtual void SetProgress(float progress) = 0;
};

} // namespace navaz
