#pragma once

#include "persistence/DataTypeBase.h"

#include <string>

namespace navaz {

// One level of a challenge chapter.
class LevelData : public DataTypeBase {
  public:
    std::string desc;

    const char* ClassName() const override { return "LevelData"; }
};

} // namespace navaz
