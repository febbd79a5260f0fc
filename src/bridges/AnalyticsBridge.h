#pragma once
// Named design events, business and resource events and three dimensions, forwarded to the
// analytics service. Reports nothing back. Main thread only.
#include <string>

#include "platform/analytics/AnalyticsService.h"

namespace platform {
class Log;
}

namespace navaz {

class AnalyticsBridge {
  public:
    static inline bool isInit = false;

    // Wired by the app; until then events go nowhere (and are still logged).
    static void Connect(platform::AnalyticsService* service, platform::Log* log);

    static void Init();
    static void NewDesignEvent(const std::string& eventName);
    static void NewDesignEvent(const std::string& eventName, float eventValue);
    static void NewBusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                                 const std::string& itemId, const std::string& cartType);
    static void NewResourceEvent(platform::ResourceFlow flowType, const std::string& virtualCurrency,
                                 float amount, const std::string& itemType, const std::string& itemId);
    static void SetCustomDimension01(const std::string& v);
    static void SetCustomDimension02(const std::string& v);
    static void SetCustomDimension03(const std::string& v);

  private:
    static void Debug(const std::string& line);
    static inline platform::AnalyticsService* service = nullptr;
    static inline platform::Log* log = nullptr;
};

} // namespace navaz
