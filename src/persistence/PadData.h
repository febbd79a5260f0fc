#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"

namespace navaz {

// A pad: a one-shot clip.
class PadData : public DataTypeBase {
  public:
    ClipAsset aduioClip;

    const char* ClassName() const override { return "PadData"; }
};

} // namespace navaz
