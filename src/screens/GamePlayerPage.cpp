/*
 * Ends the intro music first, then asks the recorder service, or a default one if none is
 * registered, about training mode before showing the alert.
 */
#include "screens/GamePlayerPage.h"

#include "accompaniment/IntroGameMusic.h"
#include "base/ServiceRegistry.h"
#include "engine/Node.h"
#include "instrument/OrgManager.h"
#include "screens/RecorderSeams.h"

namespace navaz {

void GamePlayerPage::OnOpendPage() {
    if (IntroGameMusic::instance) IntroGameMusic::instance->End();
    const RecorderSeams& recorder = Services().FindOrDefault<RecorderSeams>();
    if (!recorder.IsTrainingMode() && OrgManager::instance && OrgManager::instance->keyboardAlert)
        OrgManager::instance->keyboardAlert->SetActive(true);
}

} // namespace navaz
