#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"
#include "persistence/Tempo.h"

namespace navaz {

// A chord loop, repeated until stopped.
class AcordData : public DataTypeBase {
  public:
    ClipAsset audioClipLoop;
    Tempo tempo;

    const char* ClassName() const override { return "AcordData"; }
};

} // namespace navaz
