#pragma once
// The services the system reaches, set up once by app/ and handed to the scene builders.
// Each member is an abstract interface with one real implementation on this machine.
// A later service adds one line here (and one where app/ creates it), e.g.
//     std::unique_ptr<SoundPool> soundPool;
// Members are null until created; the app creates them all before the first scene.
// Main thread owns it; each service says which threads may call it.

#include <memory>

#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/TextShaper.h"

namespace platform {

struct Platform {
    std::unique_ptr<Log> log;
    std::unique_ptr<Files> files;
    std::unique_ptr<Device> device;
    std::unique_ptr<TextShaper> textShaper;
};

}  // namespace platform
