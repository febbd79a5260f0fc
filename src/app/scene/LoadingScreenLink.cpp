/*
 * Runs the sound-set work behind the loading overlay when LoadingSystem exists, otherwise as a
 * plain routine on OrgManager; with neither, the work does not run.
 */
#include "app/scene/LoadingScreenLink.h"

#include "instrument/OrgManager.h"
#include "screens/LoadingSystem.h"

namespace navaz {

void LoadingScreenLink::Loading(engine::Routine work) {
    if (LoadingSystem::p)
        LoadingSystem::p->Loading(std::move(work), {}, false);
    else if (OrgManager::instance)
        OrgManager::instance->StartRoutine(std::move(work));
}

void LoadingScreenLink::SetProgress(float progress) {
    if (LoadingSystem::p) LoadingSystem::p->SetProgress(progress);
}

} // namespace navaz
