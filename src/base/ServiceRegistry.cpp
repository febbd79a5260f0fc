/*
 * Keeps the process-wide list of living registries and uses each one's serial to tell when a
 * once-only flag is out of date.
 */
#include "base/ServiceRegistry.h"

#include <algorithm>

namespace base {
namespace {

// Registries alive, oldest first; the last is the current one.
std::vector<ServiceRegistry*>& Alive() {
    static std::vector<ServiceRegistry*> alive;
    return alive;
}

// Starts at 1, since ForgetIfStale uses 0 for no registry.
uint64_t nextSerial = 1;

} // namespace

ServiceRegistry::ServiceRegistry() : serial(nextSerial++) {
    Alive().push_back(this);
}

ServiceRegistry::~ServiceRegistry() {
    // Slots are cleared first, while the objects they point at still exist.
    for (auto it = unpublish.rbegin(); it != unpublish.rend(); ++it)
        (*it)();
    entries.clear();
    while (!owned.empty())
        owned.pop_back();
    auto& alive = Alive();
    // Removed by value, because registries need not end in the order they were made.
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
}

ServiceRegistry* ServiceRegistry::Current() {
    auto& alive = Alive();
    return alive.empty() ? nullptr : alive.back();
}

void ServiceRegistry::ForgetIfStale(bool& flag, uint64_t& lookedUnder) {
    const ServiceRegistry* current = Current();
    const uint64_t now = current ? current->serial : 0;
    if (lookedUnder == now) return;
    flag = false;
    lookedUnder = now;
}

} // namespace base
