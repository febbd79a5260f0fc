#pragma once

#include <array>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace service {

// Published song files kept in memory so that files/ answers on an I/O thread without the
// database. A file is immutable once published; what can change is that it is withdrawn, which
// this process learns at once (Forget) and another instance on the same database within
// `maxAge`, after which an entry is read again. Bounded in bytes, the least recently used going
// first. Sharded by name so that the I/O threads rarely meet on a lock.
class FileCache {
  public:
    using Bytes = std::shared_ptr<const std::string>;
    using Clock = std::chrono::steady_clock;

    FileCache(size_t maxBytes, Clock::duration maxAge);

    // The file, when a fresh copy is kept.
    Bytes Find(const std::string& token);
    void Keep(const std::string& token, Bytes bytes);
    void Forget(const std::string& token);

  private:
    struct Entry {
        Bytes bytes;
        Clock::time_point readAt;
        std::list<std::string>::iterator use;
    };
    struct Shard {
        std::mutex lock;
        std::unordered_map<std::string, Entry> entries;
        std::list<std::string> uses; // most recent first
        size_t bytes = 0;
    };

    Shard& ShardOf(const std::string& token);

    static constexpr size_t shardCount = 16;
    const size_t maxShardBytes;
    const Clock::duration maxAge;
    std::array<Shard, shardCount> shards;
};

} // namespace service
