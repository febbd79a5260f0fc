#pragma once
// An event with listeners (`onChangeCoins` and the like). Listeners may subscribe and
// unsubscribe from inside a listener, and the event may be raised again from inside one:
// a listener added during a raise is first called by the next raise, a listener removed
// during a raise is not called by it any more. Main thread only.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = uint64_t;

template <class... Args> class Event {
  public:
    using Listener = std::function<void(Args...)>;

    // Returns the id that RemoveListener takes; empty functions are not added (id 0).
    ListenerId AddListener(Listener listener) {
        if (!listener) return 0;
        ListenerId id = nextId++;
        (raising > 0 ? added : entries).push_back({id, std::move(listener), false});
        return id;
    }
    // True when the listener was still subscribed.
    bool RemoveListener(ListenerId id) {
        for (auto* list : {&entries, &added})
            for (auto& e : *list)
                if (e.id == id && !e.removed) {
                    e.removed = true;
                    dirty = true;
                    if (raising == 0) Compact();
                    return true;
                }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : entries)
            e.removed = true;
        for (auto& e : added)
            e.removed = true;
        dirty = true;
        if (raising == 0) Compact();
    }
    int ListenerCount() const {
        int n = 0;
        for (auto& e : entries)
            n += e.removed ? 0 : 1;
        for (auto& e : added)
            n += e.removed ? 0 : 1;
        return n;
    }

    // Calls the listeners in the order they were added. A listener that throws ends the
    // raise; the exception reaches the raiser (whose step reports it).
    void Invoke(Args... args) {
        struct Depth {
            Event& e;
            explicit Depth(Event& ev) : e(ev) { ++e.raising; }
            ~Depth() {
                if (--e.raising == 0) e.Compact();
            }
        } depth(*this);
        // Entries never move while raising > 0 (additions wait in `added`), so the function
        // being called stays where it is even if it subscribes others.
        const size_t n = entries.size();
        for (size_t i = 0; i < n; ++i)
            if (!entries[i].removed) entries[i].fn(args...);
    }
    void operator()(Args... args) { Invoke(std::forward<Args>(args)...); }

  private:
    struct Entry {
        ListenerId id;
        Listener fn;
        bool removed;
    };
    void Compact() {
        if (dirty) {
            std::erase_if(entries, [](const Entry& e) { return e.removed; });
            dirty = false;
        }
        if (!added.empty()) {
            for (auto& e : added)
                if (!e.removed) entries.push_back(std::move(e));
            added.clear();
        }
    }

    std::vector<Entry> entries;
    std::vector<Entry> added;
    ListenerId nextId = 1;
    int raising = 0;
    bool dirty = false;
};

} // namespace engine
