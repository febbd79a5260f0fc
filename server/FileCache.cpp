/*
 * Keeps byte strings by token in shards, each with its own lock, a map for lookup and a list for
 * the order of use. An entry holds its place in that list, so a hit or a removal needs no search
 * of it, and the shard's byte count changes together with the map.
 */
#include "FileCache.h"

#include <functional>

namespace service {

FileCache::FileCache(size_t maxBytes, Clock::duration age)
    : maxShardBytes(maxBytes / shardCount), maxAge(age) {}

FileCache::Shard& FileCache::ShardOf(const std::string& token) {
    return shards[std::hash<std::string>()(token) % shardCount];
}

FileCache::Bytes FileCache::Find(const std::string& token) {
    Shard& shard = ShardOf(token);
    std::lock_guard lock(shard.lock);
    auto found = shard.entries.find(token);
    // A hit leaves readAt alone, so even a busy entry goes stale. A stale one stays until it is
    // replaced, forgotten or evicted.
    if (found == shard.entries.end() || Clock::now() - found->second.readAt > maxAge) return nullptr;
    shard.uses.splice(shard.uses.begin(), shard.uses, found->second.use);
    return found->second.bytes;
}

void FileCache::Keep(const std::string& token, Bytes bytes) {
    if (!bytes || bytes->size() > maxShardBytes) return;
    Shard& shard = ShardOf(token);
    std::lock_guard lock(shard.lock);
    auto found = shard.entries.find(token);
    if (found != shard.entries.end()) {
        shard.bytes -= found->second.bytes->size();
        shard.uses.erase(found->second.use);
        shard.entries.erase(found);
    }
    shard.uses.push_front(token);
    shard.bytes += bytes->size();
    shard.entries.emplace(token, Entry{std::move(bytes), Clock::now(), shard.uses.begin()});
    // The new entry is at the front and fits by itself, so eviction from the back ends before
    // reaching it.
    while (shard.bytes > maxShardBytes && !shard.uses.empty()) {
        auto victim = shard.entries.find(shard.uses.back());
        shard.bytes -= victim->second.bytes->size();
        shard.entries.erase(victim);
        shard.uses.pop_back();
    }
}

void FileCache::Forget(const std::string& token) {
    Shard& shard = ShardOf(token);
    std::lock_guard lock(shard.lock);
    auto found = shard.entries.find(token);
    if (found == shard.entries.end()) return;
    shard.bytes -= found->second.bytes->size();
    shard.uses.erase(found->second.use);
    shard.entries.erase(found);
}

} // namespace service
