#pragma once

#include "instrument/OrgLoadingLink.h"

namespace navaz {

// The sound-set loading shown on the app's loading overlay (no fake progress: the real
// progress per file is known).
class LoadingScreenLink : public OrgLoadingLink {
  public:
    void Loading(engine::Routine work) override;
    void SetProgress(float progress) override;
};

} // namespace navaz
