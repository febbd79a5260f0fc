#pragma once
// Accounts and published songs written straight into a navaz-service store before the service
// starts, as the service's own load bench fills it: far quicker than a thousand songs through
// its API. For programs that link navaz_service.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Service.h"

namespace storeseed {

// Throws the message of a failed store call.
template <class R> void Must(const R& result) {
    if (!result.Ok()) throw std::runtime_error(result.Error().message);
}

// The store of a service whose data folder is `folder`, opened (and made) as the service opens it.
inline std::unique_ptr<service::Storage> Open(const std::filesystem::path& folder) {
    service::ServiceOptions options;
    options.dataDir = folder.string();
    std::filesystem::create_directories(options.dataDir);
    std::filesystem::permissions(options.dataDir, std::filesystem::perms::owner_all);
    std::string error;
    auto storage = service::Service::OpenStorage(options, false, 1, error);
    if (!storage) throw std::runtime_error(error);
    return storage;
}

// The account of player `index` (its device key made from the index), named `name` both ways.
inline int64_t Account(service::Storage& store, int index, const std::string& name,
                       const std::string& avatar) {
    auto id = store.CreateAccount(
        {std::string(60, char('a' + index)) + std::to_string(1000 + index), name, name, avatar, "device", 0},
        service::Quota{});
    Must(id);
    return id->value();
}

// `count` songs, each the bytes of `song` (120 notes over 60 s), by `authors` in turn and titled
// `titleOf(i)`, published a second apart up to now, the last the newest.
inline void Songs(service::Storage& store, const std::vector<int64_t>& authors, int count,
                  const std::string& song, const std::function<std::string(int)>& titleOf) {
    const int64_t now = int64_t(std::time(nullptr));
    for (int i = 0; i < count; ++i) {
        char token[33];
        std::snprintf(token, sizeof token, "%032x", i + 1);
        Must(store.StoreUpload({token, song, {120, 60}, "", now}, {}));
        const std::string title = titleOf(i);
        auto published = store.PublishSong({authors[size_t(i) % authors.size()], token, title, title, "none",
                                            "{meta1}", 60, 120, 60, now - count + i},
                                           0, service::Quota{});
        Must(published);
        if (published->outcome != service::PublishOutcome::Published)
            throw std::runtime_error("the seed song was not published");
    }
}

} // namespace storeseed
