// An API answer from anywhere, read the way the login, the profile and the lists read theirs:
// every member reader either gives a value or throws MemberError, and the service's "now"
// either reads as a date and time or is refused. Nothing else may escape.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "online/ApiAnswer.h"
#include "online/Profile.h"

namespace {

template <class F> void Read(F&& f) {
    try {
        f();
    } catch (const navaz::ApiAnswer::MemberError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using navaz::ApiAnswer;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
    (void)navaz::ApiAnswer::ParseTime(text);
    if (!answer.is_object()) return 0;
    (void)ApiAnswer::Status(answer);
    Read([&] { (void)ApiAnswer::Int64(answer, "accountId"); });
    Read([&] { (void)ApiAnswer::Int(answer, "m"); });
    Read([&] { (void)ApiAnswer::Time(answer, "now"); });
    Read([&] { (void)navaz::Profile::Pars(ApiAnswer::Object(answer, "profile")); });
    Read([&] {
        for (const auto& clip : ApiAnswer::Array(ApiAnswer::Object(answer, "onlineData"), "clips")) {
            Read([&] { (void)ApiAnswer::Int64(clip, "clipId"); });
            Read([&] { (void)ApiAnswer::Text(clip, "title"); });
            Read([&] { (void)ApiAnswer::Float(clip, "length"); });
            Read([&] { (void)ApiAnswer::Float(clip, "avgRate"); });
            Read([&] { (void)ApiAnswer::Int(clip, "rates"); });
            Read([&] { (void)ApiAnswer::Bool(clip, "editorChoice"); });
        }
    });
    return 0;
}
