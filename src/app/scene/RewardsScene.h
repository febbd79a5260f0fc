#pragma once
// The rewards' part of the "App" scene: the free-coin, daily-gift, native-ad and buy windows, the
// coin and XP pop-ups, the level-up panel and the flying coins, and the links the screens and the
// progression reach them through. After the screens' builder (it needs the window stack).

namespace navaz {

struct AppContext;
void BuildRewards(AppContext& context);

} // namespace navaz
