#include "bridges/AnalyticsBridge.h"

#include "persistence/FormatCulture.h"
#include "platform/Log.h"

namespace navaz {

void AnalyticsBridge::Connect(platform::AnalyticsService* s, platform::Log* l) {
    service = s;
    log = l;
    isInit = false;
}

void AnalyticsBridge::Debug(const std::string& line) {
    if (log) log->Debug("<color=#ADFF39>" + line + "</color>");
}

void AnalyticsBridge::Init() {
    if (isInit) return;
    if (service) service->Initialize();
    isInit = true;
}

void AnalyticsBridge::NewDesignEvent(const std::string& eventName) {
    if (service) service->DesignEvent(eventName, std::nullopt);
    Debug(eventName);
}

void AnalyticsBridge::NewDesignEvent(const std::string& eventName, float eventValue) {
    if (service) service->DesignEvent(eventName, eventValue);
    Debug(eventName + " value = " + FormatCulture{}.FormatFloat(eventValue));
}

void AnalyticsBridge::NewBusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                                       const std::string& itemId, const std::string& cartType) {
    if (service) service->BusinessEvent(currency, amount, itemType, itemId, cartType);
}

void AnalyticsBridge::NewResourceEvent(platform::ResourceFlow flowType, const std::string& virtualCurrency,
                                       float amount, const std::string& itemType, const std::string& itemId) {
    if (service) service->ResourceEvent(flowType, virtualCurrency, amount, itemType, itemId);
}

void AnalyticsBridge::SetCustomDimension01(const std::string& v) {
    if (service) service->CustomDimension(1, v);
    Debug("Dimension01 = " + v);
}

void AnalyticsBridge::SetCustomDimension02(const std::string& v) {
    if (service) service->CustomDimension(2, v);
    Debug("Dimension02 = " + v);
}

void AnalyticsBridge::SetCustomDimension03(const std::string& v) {
    if (service) service->CustomDimension(3, v);
    Debug("Dimension03 = " + v);
}

} // namespace navaz
