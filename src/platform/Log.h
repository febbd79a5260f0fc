#pragma once
// The platform log: errors, warnings and debug lines. Any thread may write.
// Secrets never reach the sink: values registered with AddSecret, and the values
// of well-known secret fields ("token", "apiKey", "password", "inputParams" …), are masked.

#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Debug, Warning, Error };

class Log {
  public:
    virtual ~Log() = default;

    void Error(std::string_view message) { Write(LogLevel::Error, message); }
    void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    void Debug(std::string_view message) { Write(LogLevel::Debug, message); }

    void Write(LogLevel level, std::string_view message);

    // Every later message has each occurrence of this value masked. Values shorter
    // than 4 bytes are ignored: masking them would mangle ordinary words.
    void AddSecret(std::string value);
    void SetMinimumLevel(LogLevel level) { minimumLevel = level; }

    // The message as the sink would receive it.
    std::string Redact(std::string_view message) const;

    static constexpr std::string_view Mask = "[hidden]";

  protected:
    virtual void WriteLine(LogLevel level, std::string_view redacted) = 0;

  private:
    mutable std::mutex mutex;
    std::vector<std::string> secrets;
    LogLevel minimumLevel = LogLevel::Debug;
};

// Writes "[error] message" lines to a stream (stderr on the desktop).
class StreamLog final : public Log {
  public:
    explicit StreamLog(std::ostream& out) : out(out) {}

  protected:
    void WriteLine(LogLevel level, std::string_view redacted) override;

  private:
    std::ostream& out;
};

std::string_view ToString(LogLevel level);

} // namespace platform
