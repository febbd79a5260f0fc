#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace service {

// Rendered answers that every caller shares (list pages), each good while the store's change
// mark has not moved past the one it was made at, and for at most `maxAge` seconds (windows such
// as "the last 24 hours" move with the clock). One caller makes a missing answer; the others
// asking for it meanwhile wait for that one instead of asking the database too. Bounded in
// entries and bytes, the least recently used going first. Safe to call from many threads; a
// good answer is found under a shared lock, so the I/O threads do not queue for it.
class AnswerCache {
  public:
    using Text = std::shared_ptr<const std::string>;

    AnswerCache(size_t maxEntries, size_t maxBytes, int64_t maxAge);

    // The text for `key`, made by `make` when no good one is kept. `make` runs without the
    // cache's lock and gives nothing on failure, which is handed back and not kept.
    Text Get(const std::string& key, int64_t mark, int64_t now, const std::function<Text()>& make);
    // The text for `key` when a good one is kept, without making or waiting for one.
    Text Find(const std::string& key, int64_t mark, int64_t now);

  private:
    struct Entry {
        Text text;
        int64_t mark = 0;
        int64_t madeAt = 0;
        bool making = false;
        std::atomic<uint64_t> used{0}; // the use counter when last found
    };

    // Under at least a shared lock.
    Text Good(Entry& entry, int64_t mark, int64_t now);
    // Under the exclusive lock.
    void Evict();

    const size_t maxEntries;
    const size_t maxBytes;
    const int64_t maxAge;
    std::shared_mutex lock;
    std::condition_variable_any made;
    std::unordered_map<std::string, Entry> entries;
    std::atomic<uint64_t> uses{0};
    size_t bytes = 0;
};

} // namespace service
