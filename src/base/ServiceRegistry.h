#pragma once
// The services and links a scene hands its components, one of each type: platform services
// (the wall clock, the analytics service …), links to later subsystems (OrgRecorderLink …) and
// the small wiring records of static classes (SaveSystem::Wiring …). The builders put them in
// once, when the scene is built; components take them from their scene's registry, and the
// static operations from the current one. An entry lives as long as the registry, so a scene
// built later never sees an earlier scene's services.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base {

class ServiceRegistry {
  public:
    // Current from now on, until it ends or a later registry is made.
    ServiceRegistry();
    // Withdraws what it published, then drops its own entries, the last made first.
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // An entry the registry does not own; it must outlive the registry or be withdrawn.
    // Replaces an earlier entry of the type. T is always named (Provide<platform::Log>(log)):
    // entries are found by the interface, never by the class that implements it.
    template <class T> T& Provide(std::type_identity_t<T>& service);
    // An entry the registry owns, made from `args` as an Impl and found as a Key.
    template <class Key, class Impl = Key, class... Args> Impl& Emplace(Args&&... args);
    // The entry of type T, or null when nobody provided one.
    template <class T> T* Find() const;
    // The entry of type T, or a default T when there is none (a record of links that nobody
    // filled in does nothing).
    template <class T> const T& FindOrDefault() const;
    // The entry of type T, made on first use (for records of links that several builders fill in).
    template <class T> T& Get();
    // Removes T's entry if it is `service`: for an entry that ends before the scene does.
    template <class T> void Withdraw(const T& service);
    // Points a static singleton slot at `value` for as long as this registry lives (for the
    // singletons that are not components and so cannot publish themselves).
    template <class T> void Publish(T*& slot, T& value);

    // Unique among the registries of the process: tells a flag set under an earlier one.
    uint64_t Serial() const { return serial; }

    // The registry made last of those still alive, or null.
    static ServiceRegistry* Current();
    template <class T> static T* FindCurrent() {
        ServiceRegistry* current = Current();
        return current ? current->Find<T>() : nullptr;
    }
    template <class T> static const T& CurrentOrDefault() {
        const T* found = FindCurrent<T>();
        return found ? *found : None<T>();
    }
    // Call before a static class reads a "done once" flag (its service set up, say): clears the
    // flag when it was last looked at under another registry, so a later scene sets its own
    // service up again.
    static void ForgetIfStale(bool& flag, uint64_t& lookedUnder);

  private:
    template <class T> static const T& None() {
        static const T none{};
        return none;
    }

    std::unordered_map<std::type_index, void*> entries;
    std::vector<std::shared_ptr<void>> owned;
    std::vector<std::function<void()>> unpublish;
    uint64_t serial;
};

template <class T> T& ServiceRegistry::Provide(std::type_identity_t<T>& service) {
    entries[typeid(T)] = &service;
    return service;
}

template <class Key, class Impl, class... Args> Impl& ServiceRegistry::Emplace(Args&&... args) {
    auto made = std::make_shared<Impl>(std::forward<Args>(args)...);
    Impl& impl = *made;
    owned.push_back(std::move(made));
    Provide<Key>(impl);
    return impl;
}

template <class T> T* ServiceRegistry::Find() const {
    auto it = entries.find(typeid(T));
    return it == entries.end() ? nullptr : static_cast<T*>(it->second);
}

template <class T> const T& ServiceRegistry::FindOrDefault() const {
    const T* found = Find<T>();
    return found ? *found : None<T>();
}

template <class T> T& ServiceRegistry::Get() {
    if (T* found = Find<T>()) return *found;
    return Emplace<T>();
}

template <class T> void ServiceRegistry::Withdraw(const T& service) {
    auto it = entries.find(typeid(T));
    if (it != entries.end() && it->second == &service) entries.erase(it);
}

template <class T> void ServiceRegistry::Publish(T*& slot, T& value) {
    slot = &value;
    unpublish.push_back([&slot, &value] {
        if (slot == &value) slot = nullptr;
    });
}

} // namespace base
