#include "persistence/DataTypeBase.h"

#include <algorithm>

namespace navaz {

std::string DataTypeBase::GetKey() const { return std::string(ClassName()) + "_" + key; }

int DataTypeBase::UnlockXp() const { return xp == -1 ? std::max(1, priceStars / 11) : xp; }

} // namespace navaz
