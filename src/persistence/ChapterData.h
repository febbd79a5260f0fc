#pragma once

#include "persistence/DataTypeBase.h"
#include "persistence/LevelData.h"

#include <memory>
#include <vector>

namespace navaz {

// A challenge chapter and its levels in play order.
class ChapterData : public DataTypeBase {
  public:
    std::vector<std::shared_ptr<LevelData>> levels;

    const char* ClassName() const override { return "ChapterData"; }
};

} // namespace navaz
