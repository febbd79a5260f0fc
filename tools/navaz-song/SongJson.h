#pragma once
// A song's stored fields as JSON and back, for the navaz-song tool.
//
//   {"name": "", "clipLength": 12.5, "meta1": "", "meta2": "", "meta3": "",
//    "notes": [{"midi": 19, "time": 0, "duration": 0.25}, ...],
//    "events": [{"time": 0, "name": "SAZ", "value": "piano"}, ...]}
//
// Numbers are written with the 7 significant digits a Single holds; a value that is not finite
// is the text "NaN", "Infinity" or "-Infinity". A null text is null, apart from "", so that a
// song file written back from its JSON has the same bytes.
#include <nlohmann/json.hpp>
#include <string>

#include "base/Result.h"
#include "recording/RecordClip.h"

namespace navaz {

class SongJson {
  public:
    static nlohmann::json ToJson(const RecordClip& clip);
    // Missing texts are empty (null ones null) and missing lists empty; anything of the wrong type
    // is an error that names where it is (for example "notes[3].midi: expected an integer").
    static base::Result<RecordClip> FromJson(const nlohmann::json& json);
    // The first "SAZ" event in time order names the instrument of the whole playback.
    static std::string Instrument(const RecordClip& clip);
};

} // namespace navaz
