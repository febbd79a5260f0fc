/*
 * Holds the desktop's device facts, chiefly an id that outlasts a run. The constructor accepts the
 * stored id if it is well formed after trailing blanks and line ends are cut, and otherwise makes
 * one and writes it back. If that write fails, the new id still serves this run.
 */
#include "platform/Device.h"

#include <openssl/rand.h>

#include <algorithm>
#include <optional>
#include <random>

#include "platform/Files.h"
#include "platform/Log.h"

namespace platform {
namespace {

bool IsValidId(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Each byte becomes two digits, high half first: 0xA7 gives "a7", so 16 bytes make the 32
// characters IsValidId wants.
std::string NewId() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device rd;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

} // namespace

DesktopDevice::DesktopDevice(Files& files, Log& log, int screenWidth, int screenHeight)
    : screenWidth(screenWidth), screenHeight(screenHeight) {
    auto path = files.DataPath() / IdFileName;
    // Asking Exists first keeps a first run from logging a read warning.
    if (auto stored = files.Exists(path) ? files.ReadAll(path) : std::nullopt) {
        std::string id = *stored;
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' '))
            id.pop_back();
        if (IsValidId(id))
            deviceId = id;
        else
            log.Warning("device id file is damaged; a new id is made");
    }
    if (deviceId.empty()) {
        deviceId = NewId();
        if (!files.WriteAll(path, deviceId + "\n")) log.Error("cannot store the device id");
    }
}

// A handler set later is not told the value stored here.
void DesktopDevice::SetKeepAwake(bool value) {
    keepAwake = value;
    if (keepAwakeHandler) keepAwakeHandler(value);
}

// 0 gives 40, 1000 gives 240.
void DesktopDevice::SetTargetFrameRate(int framesPerSecond) {
    // Below 1 the app would stall; the phone engine also treats -1 as "platform default".
    targetFrameRate = framesPerSecond > 0 ? std::min(framesPerSecond, 240) : 40;
}

void DesktopDevice::SetScreenSize(int width, int height) {
    screenWidth = width;
    screenHeight = height;
}

} // namespace platform
