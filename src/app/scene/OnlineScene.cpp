/*
 * Creates the OrgNetworkManager node, gives it the service settings, and fills two sets of hooks
 * through which the network client and the online timers reach the screens and the login state.
 * The settings are read once, during this call.
 */
#include "app/scene/OnlineScene.h"

#include "app/AppContext.h"
#include "base/ServiceRegistry.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "online/OrgNetworkManager.h"
#include "persistence/OnlineTimer.h"
#include "screens/LoadingSystem.h"
#include "screens/ToastSystem.h"

namespace navaz {

void BuildOnline(AppContext& ctx) {
    auto& network = ctx.scene.CreateNode("OrgNetworkManager").AddComponent<OrgNetworkManager>();
    network.apiAddress = ctx.settings.serviceUrl;
    network.apiKey = ctx.settings.apiKey;
    network.devMode = ctx.settings.devMode;
    network.apiTimeout = ctx.settings.serviceTimeout;

    auto& seams = ctx.services.Get<OrgNetworkManager::Seams>();
    seams.toast = [](const std::string& text, float duration) { ToastSystem::Toast(text, duration); };
    seams.loading = [](engine::Routine process, bool fakeLoading) {
        return LoadingSystem::IELoading(std::move(process), fakeLoading);
    };

    // Captured by reference: the timers ask for the current login and server time on each call, so
    // LoginState must outlive these hooks.
    LoginState& login = ctx.services.Get<LoginState>();
    auto& timers = ctx.services.Get<OnlineTimer::Seams>();
    timers.isLogin = [&login] { return login.isLogin; };
    timers.serverOnlineTimeNow = [&login] { return login.ServerOnlineTimeNow(); };
}

} // namespace navaz
