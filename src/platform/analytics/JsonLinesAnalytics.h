#pragma once
// Analytics for the desktop: one JSON object a line, appended to a log file in the data folder,
// each stamped with the UTC time and the dimensions set so far. Main thread only.
#include <filesystem>
#include <fstream>
#include <nlohmann/json_fwd.hpp>

#include "platform/analytics/AnalyticsService.h"
#include "platform/clock/WallClock.h"

namespace platform {

class Log;

class JsonLinesAnalytics final : public AnalyticsService {
  public:
    // enabled false writes nothing (configurable off); log may be null.
    JsonLinesAnalytics(std::filesystem::path logFile, const WallClock& clock, bool enabled, Log* log);

    void Initialize() override;
    void DesignEvent(const std::string& eventName, std::optional<float> value) override;
    void BusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                       const std::string& itemId, const std::string& cartType) override;
    void ResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                       const std::string& itemType, const std::string& itemId) override;
    void CustomDimension(int index, const std::string& value) override;

    bool Initialized() const { return initialized; }
    const std::filesystem::path& File() const { return file; }

    // A full log is started again beside the old one, so a long-lived install cannot fill the disk.
    static constexpr std::uintmax_t MaxFileBytes = 8u << 20;

  private:
    void Write(nlohmann::json& line);

    std::filesystem::path file;
    const WallClock& clock;
    bool enabled;
    Log* log;
    bool initialized = false;
    std::string dimensions[3];
    std::ofstream out;
    bool failed = false;
};

} // namespace platform
