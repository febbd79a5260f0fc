/*
 * Turns each analytics call into a JSON object and appends it to the log as one line. The public
 * methods build the fields of their own kind of event and hand them to Write, which adds the time
 * and the dimensions, opens the file on first use and flushes. An open that fails sets a flag, and
 * later events then return early.
 */
#include "platform/analytics/JsonLinesAnalytics.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace platform {

using nlohmann::json;

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path logFile, const WallClock& clock, bool enabled,
                                       Log* log)
    : file(std::move(logFile)), clock(clock), enabled(enabled), log(log) {}

void JsonLinesAnalytics::Write(json& line) {
    if (!enabled || failed) return;
    line["time"] = clock.UtcUnixSeconds();
    // Dimension 1 sits in dimensions[0] and is written as "dimension01". An empty value leaves its
    // key out, so setting a dimension to "" drops it from later lines.
    for (int i = 0; i < 3; ++i)
        if (!dimensions[i].empty()) line["dimension0" + std::to_string(i + 1)] = dimensions[i];
    // Opened on the first write, so a disabled log creates neither folder nor file. The size is
    // checked only here: a file may pass MaxFileBytes while open and is moved aside at the next
    // opening.
    if (!out.is_open()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        if (std::filesystem::is_regular_file(file, ec) &&
            std::filesystem::file_size(file, ec) > MaxFileBytes) {
            auto old = file;
            old += ".1";
            std::filesystem::rename(file, old, ec);
        }
        out.open(file, std::ios::app | std::ios::binary);
        if (!out) {
            failed = true;
            if (log) log->Error("analytics log " + file.string() + " cannot be opened; events are dropped");
            return;
        }
    }
    // Names from outside may hold bad UTF-8; replace rather than throw and lose the line.
    out << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    out.flush();
}

void JsonLinesAnalytics::Initialize() {
    initialized = true;
    json line = {{"kind", "init"}};
    Write(line);
}

void JsonLinesAnalytics::DesignEvent(const std::string& eventName, std::optional<float> value) {
    json line = {{"kind", "design"}, {"event", eventName}};
    // JSON has no NaN or infinity, so such a value is left out and the event is still logged.
    if (value && std::isfinite(*value)) line["value"] = *value;
    Write(line);
}

void JsonLinesAnalytics::BusinessEvent(const std::string& currency, int amount, const std::string& itemType,
                                       const std::string& itemId, const std::string& cartType) {
    json line = {{"kind", "business"},   {"currency", currency}, {"amount", amount},
                 {"itemType", itemType}, {"itemId", itemId},     {"cartType", cartType}};
    Write(line);
}

void JsonLinesAnalytics::ResourceEvent(ResourceFlow flow, const std::string& currency, float amount,
                                       const std::string& itemType, const std::string& itemId) {
    json line = {{"kind", "resource"},   {"flow", flow == ResourceFlow::Source ? "Source" : "Sink"},
                 {"currency", currency}, {"amount", std::isfinite(amount) ? amount : 0.0f},
                 {"itemType", itemType}, {"itemId", itemId}};
    Write(line);
}

void JsonLinesAnalytics::CustomDimension(int index, const std::string& value) {
    if (index < 1 || index > 3) return;
    // Stored before Write, so the line that reports the change already carries it: index 2 with
    // "x" also gets "dimension02": "x".
    dimensions[index - 1] = value;
    json line = {{"kind", "dimension"}, {"index", index}, {"value", value}};
    Write(line);
}

} // namespace platform
