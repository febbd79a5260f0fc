/*
 * Converts a RecordClip to a JSON object and back, and picks the instrument out of its events.
 * ToJson and FromJson mirror each other: a null text becomes JSON null, and non-finite numbers
 * become texts that the reading side recognises. FromJson sends every field through a Reader,
 * which writes the place and the reason of a failure into one shared error string. The first
 * failure ends the conversion, so that string is still empty whenever the next step starts.
 */
#include "SongJson.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace navaz {

namespace {

nlohmann::json Number(float v) {
    // JSON has no literal for these values and the library would dump them as null, so they travel
    // as texts that Reader::Single turns back into floats.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // The shortest text that reads back to the same Single, so 0.1f is 0.1 and not 0.100000001.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    // For 0.1f, buf holds "0.1" and the double read from it is dumped as 0.1. If to_chars fails, d
    // keeps the plainly widened value.
    if (ec == std::errc()) std::from_chars(buf, end, d);
    return d;
}

// Typed access to the fields of one JSON object. The error string belongs to the caller, and a
// where prefix such as "notes[3]." is put before the key in messages.
struct Reader {
    std::string& error;

    bool Fail(const std::string& where, const std::string& what) {
        error = where + ": " + what;
        return false;
    }

    bool Text(const nlohmann::json& o, const char* key, const std::string& where, RecordClip::Text& out) {
        auto it = o.find(key);
        if (it == o.end()) {
            out = "";
            return true;
        }
        // A missing key gives an empty text but an explicit null gives no text at all. Merging the
        // two cases would lose the difference that ToJson writes out.
        if (it->is_null()) {
            out = std::nullopt;
            return true;
        }
        if (!it->is_string()) return Fail(where + key, "expected a text");
        out = it->get<std::string>();
        return true;
    }

    bool Single(const nlohmann::json& o, const char* key, const std::string& where, float& out,
                bool required) {
        auto it = o.find(key);
        if (it == o.end()) {
            out = 0;
            // An optional number that is missing reads as 0 and leaves the error untouched,
            // because Fail runs only when required is set.
            return !required || Fail(where + key, "missing");
        }
        if (it->is_number()) {
            out = float(it->get<double>());
            return true;
        }
        if (it->is_string()) {
            const std::string s = it->get<std::string>();
            if (s == "NaN")
                out = std::numeric_limits<float>::quiet_NaN();
            else if (s == "Infinity")
                out = std::numeric_limits<float>::infinity();
            else if (s == "-Infinity")
                out = -std::numeric_limits<float>::infinity();
            else
                return Fail(where + key, "expected a number");
            return true;
        }
        return Fail(where + key, "expected a number");
    }

    bool Int32(const nlohmann::json& o, const char* key, const std::string& where, int32_t& out) {
        auto it = o.find(key);
        if (it == o.end()) return Fail(where + key, "missing");
        if (!it->is_number_integer()) return Fail(where + key, "expected an integer");
        const auto v = it->get<int64_t>();
        // An unsigned value above the int64_t range can wrap when read as signed:
        // 18446744073709551615 becomes -1 and would pass the first two tests. The unsigned test
        // catches it.
        if (v < INT32_MIN || v > INT32_MAX || (it->is_number_unsigned() && it->get<uint64_t>() > INT32_MAX))
            return Fail(where + key, "out of range");
        out = int32_t(v);
        return true;
    }

    // Null means either no list or a list of the wrong type. Only the error string tells them
    // apart, so the caller must check it before taking null as empty.
    const nlohmann::json* List(const nlohmann::json& o, const char* key) {
        auto it = o.find(key);
        if (it == o.end() || it->is_null()) return nullptr;
        if (!it->is_array()) {
            Fail(key, "expected a list");
            return nullptr;
        }
        return &*it;
    }
};

nlohmann::json Text(const RecordClip::Text& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

} // namespace

nlohmann::json SongJson::ToJson(const RecordClip& clip) {
    nlohmann::json notes = nlohmann::json::array();
    for (const auto& n : clip.notes)
        notes.push_back({{"midi", n.midi}, {"time", Number(n.time)}, {"duration", Number(n.duration)}});
    nlohmann::json events = nlohmann::json::array();
    for (const auto& e : clip.events)
        events.push_back({{"time", Number(e.time)}, {"name", Text(e.name)}, {"value", Text(e.value)}});
    // The library keeps object keys sorted, so the order of these assignments does not affect the
    // dumped text.
    nlohmann::json out = nlohmann::json::object();
    out["name"] = Text(clip.name);
    out["clipLength"] = Number(clip.clipLength);
    out["meta1"] = Text(clip.meta1);
    out["meta2"] = Text(clip.meta2);
    out["meta3"] = Text(clip.meta3);
    out["notes"] = std::move(notes);
    out["events"] = std::move(events);
    return out;
}

base::Result<RecordClip> SongJson::FromJson(const nlohmann::json& json) {
    std::string error;
    Reader r{error};
    // Captures error by reference, so each call reports the text that the latest Fail stored.
    const auto failed = [&error] { return base::Error{base::ErrorKind::Malformed, error}; };
    if (!json.is_object()) return base::Error{base::ErrorKind::Malformed, "expected a JSON object"};
    RecordClip clip;
    if (!r.Text(json, "name", "", clip.name) || !r.Single(json, "clipLength", "", clip.clipLength, false) ||
        !r.Text(json, "meta1", "", clip.meta1) || !r.Text(json, "meta2", "", clip.meta2) ||
        !r.Text(json, "meta3", "", clip.meta3))
        return failed();
    const nlohmann::json* notes = r.List(json, "notes");
    if (!error.empty()) return failed();
    if (notes) {
        for (size_t i = 0; i < notes->size(); ++i) {
            const std::string where = "notes[" + std::to_string(i) + "].";
            const auto& n = (*notes)[i];
            if (!n.is_object()) {
                // Drops the trailing dot of the prefix, since no key follows: "notes[3]." is
                // reported as "notes[3]".
                r.Fail(where.substr(0, where.size() - 1), "expected an object");
                return failed();
            }
            RecordClip::Note note;
            if (!r.Int32(n, "midi", where, note.midi) || !r.Single(n, "time", where, note.time, true) ||
                !r.Single(n, "duration", where, note.duration, true))
                return failed();
            clip.AddNote(note);
        }
    }
    const nlohmann::json* events = r.List(json, "events");
    if (!error.empty()) return failed();
    if (events) {
        for (size_t i = 0; i < events->size(); ++i) {
            const std::string where = "events[" + std::to_string(i) + "].";
            const auto& e = (*events)[i];
            if (!e.is_object()) {
                r.Fail(where.substr(0, where.size() - 1), "expected an object");
                return failed();
            }
            RecordClip::Event event;
            if (!r.Single(e, "time", where, event.time, true) || !r.Text(e, "name", where, event.name) ||
                !r.Text(e, "value", where, event.value))
                return failed();
            clip.AddEvent(std::move(event));
        }
    }
    return clip;
}

std::string SongJson::Instrument(const RecordClip& clip) {
    const RecordClip::Event* first = nullptr;
    // Events need not be sorted: with "SAZ" events at 5 and then 2 seconds, the second wins. The
    // strict comparison keeps the earlier one in the list when times are equal. Without such an
    // event the result is empty.
    for (const auto& e : clip.events)
        if (e.name == "SAZ" && (!first || e.time < first->time)) first = &e;
    return first ? std::string(RecordClip::TextOf(first->value)) : std::string();
}

} // namespace navaz
