#pragma once

#include "engine/Component.h"

namespace navaz {

// Parent of one octave's keys; its 1-based number turns the keys' in-octave positions into
// keyboard-wide key ids.
class OrgOctav : public engine::Component {
  public:
    int id = 1;
};

} // namespace navaz
