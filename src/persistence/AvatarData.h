#pragma once

#include "persistence/DataTypeBase.h"

#include <string>

namespace navaz {

// An avatar picture a player can choose.
class AvatarData : public DataTypeBase {
  public:
    std::string avatar; // sprite asset name

    const char* ClassName() const override { return "AvatarData"; }
};

} // namespace navaz
