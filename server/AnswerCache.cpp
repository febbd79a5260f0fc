#include "AnswerCache.h"

namespace service {

AnswerCache::AnswerCache(size_t entryLimit, size_t byteLimit, int64_t ageLimit)
    : maxEntries(entryLimit), maxBytes(byteLimit), maxAge(ageLimit) {}

AnswerCache::Text AnswerCache::Get(const std::string& key, int64_t mark, int64_t now,
                                   const std::function<Text()>& make) {
    std::unique_lock guard(lock);
    for (;;) {
        auto found = entries.find(key);
        if (found != entries.end()) {
            Entry& entry = found->second;
            if (Good(entry, mark, now)) {
                uses.splice(uses.begin(), uses, entry.use);
                return entry.text;
            }
            if (entry.making) {
                made.wait(guard);
                continue;
            }
        } else {
            uses.push_front(key);
            found = entries.emplace(key, Entry{}).first;
            found->second.use = uses.begin();
        }
        found->second.making = true;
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
        // Entries being made are never evicted, so the one found above is still there.
        Entry& entry = entries[key];
        entry.making = false;
        if (text) {
            if (entry.text) bytes -= entry.text->size();
            entry.text = text;
            entry.mark = mark;
            entry.madeAt = now;
            bytes += text->size();
            Evict();
        }
        made.notify_all();
        return text;
    }
}

bool AnswerCache::Good(const Entry& entry, int64_t mark, int64_t now) const {
    // A text made at a later mark shows at least as much as this caller has seen.
    return entry.text && entry.mark >= mark && now - entry.madeAt < maxAge && now >= entry.madeAt;
}

AnswerCache::Text AnswerCache::Find(const std::string& key, int64_t mark, int64_t now) {
    std::lock_guard guard(lock);
    auto found = entries.find(key);
    if (found == entries.end() || !Good(found->second, mark, now)) return nullptr;
    uses.splice(uses.begin(), uses, found->second.use);
    return found->second.text;
}

void AnswerCache::Evict() {
    auto victim = uses.end();
    while ((entries.size() > maxEntries || bytes > maxBytes) && victim != uses.begin()) {
        --victim;
        auto found = entries.find(*victim);
        if (found->second.making) continue;
        if (found->second.text) bytes -= found->second.text->size();
        entries.erase(found);
        victim = uses.erase(victim);
    }
}

} // namespace service
