#pragma once
// Named design events, business and resource events and three dimensions, forwarded to the
// analytics service. Reports nothing back. Main thread only.
#include <cstdint>
#include <string>

#include "platform/analytics/AnalyticsService.h"

namespace platform {
class Log;
}

namespace navaz {

// The analytics service and the log come from the current scene's registry; without a service
// events go nowhere (and are still logged). `isInit` is the current scene's: a scene built
// later initialises its own service again.
class AnalyticsBridge {
  public:
    static inline bool isInit = false;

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
    static inline uint64_t initUnder = 0;
};

} // namespace navaz
