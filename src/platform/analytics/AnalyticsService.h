#pragma once
// An analytics service: design, business and resource events and three custom dimensions.
// Main thread only.
#include <optional>
#include <string>

namespace platform {

enum class ResourceFlow { Source = 1, Sink = 2 };

class AnalyticsService {
  public:
    virtual ~AnalyticsService() = default;
    virtual void Initialize() = 0;
    virtual void DesignEvent(const std::string& eventName, std::optional<float> value) = 0;
    virtual void BusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                               const std::string& itemId, const std::string& cartType) = 0;
    virtual void ResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                               const std::string& itemType, const std::string& itemId) = 0;
    // index 1 to 3
    virtual void CustomDimension(int index, const std::string& value) = 0;
};

} // namespace platform
