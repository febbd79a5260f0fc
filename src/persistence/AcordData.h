#pragma once

#include "persistence/ClipAsset.h"
#include "persistence/DataTypeBase.h"

namespace navaz {

// A chord loop, repeated until stopped.
class AcordData : public DataTypeBase {
  public:
    ClipAsset audioClipLoop;

    const char* ClassName() const override { return "AcordData"; }
};

} // namespace navaz
