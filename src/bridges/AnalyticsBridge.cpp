/*
 * Forwards game events to whichever analytics service the current registry holds. The service is
 * looked up afresh on each call, so no pointer to it is kept between calls. Design events and
 * dimensions are also echoed to the debug log, whether or not a service took them; business and
 * resource events are not. The only state is the initialised flag, which Init ties to the
 * registry.
 */
#include "bridges/AnalyticsBridge.h"

#include "base/ServiceRegistry.h"
#include "persistence/FormatCulture.h"
#include "platform/Log.h"

namespace navaz {

namespace {

platform::AnalyticsService* Service() {
    return base::ServiceRegistry::FindCurrent<platform::AnalyticsService>();
}

} // namespace

void AnalyticsBridge::Debug(const std::string& line) {
    if (platform::Log* log = base::ServiceRegistry::FindCurrent<platform::Log>())
        log->Debug("<color=#ADFF39>" + line + "</color>");
}

void AnalyticsBridge::Init() {
    // Must come before the flag is read: a flag left true by an earlier scene would make Init
    // return, and the new scene's service would stay uninitialised.
    base::ServiceRegistry::ForgetIfStale(isInit, initUnder);
    if (isInit) return;
    if (auto* service = Service()) service->Initialize();
    // Set even when no service was found, so later calls return early until the flag is forgotten.
    isInit = true;
}

void AnalyticsBridge::NewDesignEvent(const std::string& eventName) {
    // The empty optional keeps an event without a value apart from one whose value is 0.
    if (auto* service = Service()) service->DesignEvent(eventName, std::nullopt);
    Debug(eventName);
}

void AnalyticsBridge::NewDesignEvent(const std::string& eventName, float eventValue) {
    if (auto* service = Service()) service->DesignEvent(eventName, eventValue);
    // The formatted number is for the log line only; the service gets the float itself.
    Debug(eventName + " value = " + FormatCulture{}.FormatFloat(eventValue));
}

void AnalyticsBridge::NewBusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                                       const std::string& itemId, const std::string& cartType) {
    if (auto* service = Service()) service->BusinessEvent(currency, amount, itemType, itemId, cartType);
}

void AnalyticsBridge::NewResourceEvent(platform::ResourceFlow flowType, const std::string& virtualCurrency,
                                       float amount, const std::string& itemType, const std::string& itemId) {
    if (auto* service = Service())
        service->ResourceEvent(flowType, virtualCurrency, amount, itemType, itemId);
}

void AnalyticsBridge::SetCustomDimension01(const std::string& v) {
    if (auto* service = Service()) service->CustomDimension(1, v);
    Debug("Dimension01 = " + v);
}

void AnalyticsBridge::SetCustomDimension02(const std::string& v) {
    if (auto* service = Service()) service->CustomDimension(2, v);
    Debug("Dimension02 = " + v);
}

void AnalyticsBridge::SetCustomDimension03(const std::string& v) {
    if (auto* service = Service()) service->CustomDimension(3, v);
    Debug("Dimension03 = " + v);
}

} // namespace navaz
