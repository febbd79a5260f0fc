/*
 * Turns component callbacks into plain strings, so a test can compare a whole sequence of hooks
 * with one expected list. Several recorders may share a journal, with their tags telling the lines
 * apart.
 */
#pragma once
// A component that writes every hook it receives into a shared list, for order tests.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"

namespace enginetest {

using Journal = std::vector<std::string>;

class Recorder : public engine::Component {
  public:
    // The journal is held by reference and must outlive the component, which still writes to it
    // while being disabled and destroyed.
    explicit Recorder(Journal& j, std::string t = "") : journal(j), tag(std::move(t)) {}
    void OnCreate() override { Note("create"); }
    void Start() override { Note("start"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void Update() override { Note("update"); }
    void LateUpdate() override { Note("late"); }
    void FixedUpdate() override { Note("fixed"); }
    void OnApplicationFocus(bool f) override { Note(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { Note(p ? "pause" : "resume"); }
    void OnApplicationQuit() override { Note("quit"); }
    void OnDestroy() override { Note("destroy"); }

    // Tag "old" turns "update" into "old:update"; an empty tag leaves the bare word.
    void Note(const std::string& what) { journal.push_back(tag.empty() ? what : tag + ":" + what); }
    Journal& journal;
    std::string tag;
};

} // namespace enginetest
