#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"
#include "persistence/Tempo.h"

namespace navaz {

// A rhythm: an optional start clip played once, then an optional loop clip until stopped.
class RitmData : public DataTypeBase {
  public:
    ClipAsset start;
    ClipAsset loop;
    Tempo tempo;

    const char* ClassName() const override { return "RitmData"; }
};

} // namespace navaz
