/*
 * Shows desktop notifications through libnotify, which is opened with dlopen instead of being
 * linked, so no libnotify header is needed. The constructor looks up five functions and starts the
 * library; whether that worked is kept in ready, and the other methods go by it, so a desktop
 * without libnotify gets false or no effect. Each shown notification's glib reference is held
 * until CloseAll or the destructor drops it.
 */
#include "platform/notify/DesktopNotifier.h"

#include <dlfcn.h>

#include <vector>

namespace platform {

struct LibnotifyNotifier::Library {
    void* notify = nullptr;
    void* gobject = nullptr;
    int (*init)(const char*) = nullptr;
    void* (*create)(const char*, const char*, const char*) = nullptr;
    int (*show)(void*, void**) = nullptr;
    int (*close)(void*, void**) = nullptr;
    void (*unref)(void*) = nullptr;
    bool ready = false;
    std::vector<void*> shown;
};

LibnotifyNotifier::LibnotifyNotifier(std::string appName) : lib(std::make_unique<Library>()) {
    lib->notify = dlopen("libnotify.so.4", RTLD_NOW | RTLD_LOCAL);
    lib->gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib->notify || !lib->gobject) return;
    lib->init = reinterpret_cast<int (*)(const char*)>(dlsym(lib->notify, "notify_init"));
    lib->create = reinterpret_cast<void* (*)(const char*, const char*, const char*)>(
        dlsym(lib->notify, "notify_notification_new"));
    lib->show = reinterpret_cast<int (*)(void*, void**)>(dlsym(lib->notify, "notify_notification_show"));
    lib->close = reinterpret_cast<int (*)(void*, void**)>(dlsym(lib->notify, "notify_notification_close"));
    lib->unref = reinterpret_cast<void (*)(void*)>(dlsym(lib->gobject, "g_object_unref"));
    // init stands last in the chain: && stops at the first null pointer, so the library is started
    // only once all five functions were found.
    lib->ready =
        lib->init && lib->create && lib->show && lib->close && lib->unref && lib->init(appName.c_str());
}

LibnotifyNotifier::~LibnotifyNotifier() {
    if (lib->ready)
        for (void* n : lib->shown)
            lib->unref(n);
    // The libraries stay loaded: glib keeps type registrations that must not be unmapped.
}

bool LibnotifyNotifier::Available() const {
    return lib->ready;
}

bool LibnotifyNotifier::Show(const std::string& title, const std::string& text, const std::string& icon) {
    if (!lib->ready) return false;
    void* n = lib->create(title.c_str(), text.c_str(), icon.empty() ? nullptr : icon.c_str());
    if (!n) return false;
    // Errors are left unread: a GError would need glib to free, and the result says enough.
    if (!lib->show(n, nullptr)) {
        // The reference from create is still ours and is stored nowhere, so it is dropped here.
        lib->unref(n);
        return false;
    }
    lib->shown.push_back(n);
    return true;
}

void LibnotifyNotifier::CloseAll() {
    if (!lib->ready) return;
    for (void* n : lib->shown) {
        lib->close(n, nullptr);
        lib->unref(n);
    }
    // Without this the next CloseAll or the destructor would drop the same references again.
    lib->shown.clear();
}

} // namespace platform
