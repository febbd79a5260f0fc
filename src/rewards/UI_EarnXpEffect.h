#pragma once
// The pop-up "+N" shown for every XP gain, with its sound. One per scene, `instance`.
#include "rewards/EarnEffect.h"

namespace navaz {

class UI_EarnXpEffect final : public EarnEffect<UI_EarnXpEffect> {};

} // namespace navaz
