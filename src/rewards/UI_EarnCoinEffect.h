#pragma once
// The pop-up "+N" shown for every coin gain, with its sound. One per scene, `instance`.
#include "rewards/EarnEffect.h"

namespace navaz {

class UI_EarnCoinEffect final : public EarnEffect<UI_EarnCoinEffect> {};

} // namespace navaz
