#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"

namespace navaz {

// A piece of intro music: an optional start clip, then a loop.
class IntroData : public DataTypeBase {
  public:
    ClipAsset start;
    ClipAsset loop;

    const char* ClassName() const override { return "IntroData"; }
};

} // namespace navaz
