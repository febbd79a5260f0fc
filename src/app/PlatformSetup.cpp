#include "app/PlatformSetup.h"

#include <ostream>

namespace navaz {

std::unique_ptr<platform::Platform> CreatePlatform(const AppSettings& settings, std::ostream& logStream) {
    auto p = std::make_unique<platform::Platform>();
    p->log = std::make_unique<platform::StreamLog>(logStream);
    // The key is a secret wherever it turns up in a log line.
    if (!settings.apiKey.empty()) p->log->AddSecret(settings.apiKey);
    auto files = std::make_unique<platform::DesktopFiles>(
        platform::FolderSettings{settings.dataDir, settings.cacheDir, {}}, *p->log);
    p->files = std::move(files);
    p->device = std::make_unique<platform::DesktopDevice>(*p->files, *p->log);
    p->textShaper = std::make_unique<platform::FriBidiShaper>();
    return p;
}

}  // namespace navaz
