#include "AnswerCache.h"

#include <mutex>

namespace service {

AnswerCache::AnswerCache(size_t entryLimit, size_t byteLimit, int64_t ageLimit)
    : maxEntries(entryLimit), maxBytes(byteLimit), maxAge(ageLimit) {}

AnswerCache::Text AnswerCache::Good(Entry& entry, int64_t mark, int64_t now) {
    // A text made at a later mark shows at least as much as this caller has seen.
    if (!entry.text || entry.mark < mark || now - entry.madeAt >= maxAge || now < entry.madeAt)
        return nullptr;
    entry.used.store(uses.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
    return entry.text;
}

AnswerCache::Text AnswerCache::Find(const std::string& key, int64_t mark, int64_t now) {
    std::shared_lock guard(lock);
    auto found = entries.find(key);
    return found == entries.end() ? nullptr : Good(found->second, mark, now);
}

AnswerCache::Text AnswerCache::Get(const std::string& key, int64_t mark, int64_t now,
                                   const std::function<Text()>& make) {
    if (Text text = Find(key, mark, now)) return text;
    std::unique_lock guard(lock);
    for (;;) {
        Entry& entry = entries[key];
        if (Text text = Good(entry, mark, now)) return text;
        if (!entry.making) break;
        made.wait(guard);
    }
    entries[key].making = true;
    guard.unlock();
    Text text;
    try {
        text = make();
    } catch (...) {
        guard.lock();
        entries[key].making = false;
        made.notify_all();
        throw;
    }
    guard.lock();
    // Entries being made are never evicted, so the one marked above is still there.
    Entry& entry = entries[key];
    entry.making = false;
    if (text) {
        if (entry.text) bytes -= entry.text->size();
        entry.text = text;
        entry.mark = mark;
        entry.madeAt = now;
        entry.used.store(uses.fetch_add(1, std::memory_order_relaxed), std::memory_order_relaxed);
        bytes += text->size();
        Evict();
    }
    made.notify_all();
    return text;
}

void AnswerCache::Evict() {
    // Answers are made seldom, so a scan for the least recently used costs little here.
    while (entries.size() > maxEntries || bytes > maxBytes) {
        auto victim = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.making) continue;
            if (victim == entries.end() || it->second.used < victim->second.used) victim = it;
        }
        if (victim == entries.end()) return;
        if (victim->second.text) bytes -= victim->second.text->size();
        entries.erase(victim);
    }
}

} // namespace service
