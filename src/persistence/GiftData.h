#pragma once

#include "persistence/DataTypeBase.h"

#include <memory>
#include <string>

namespace navaz {

// One possible daily gift.
class GiftData {
  public:
    enum class Type { Coin = 0, Item = 1 };

    Type type = Type::Coin;
    std::shared_ptr<DataTypeBase> dataItem; // for Item gifts
    std::string data;                       // for Coin gifts: the coins in decimal
};

} // namespace navaz
