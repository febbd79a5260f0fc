#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"
#include "persistence/Tempo.h"

namespace navaz {

// A pad: a one-shot clip.
class PadData : public DataTypeBase {
  public:
    ClipAsset aduioClip;
    Tempo tempo;

    const char* ClassName() const override { return "PadData"; }
};

} // namespace navaz
