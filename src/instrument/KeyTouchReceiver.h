#pragma once

namespace navaz {

// A touch message's argument: the touch's index in the frame's touch list, and the finger
// (a touch finger, the mouse, a computer key) that made it, which tells holders apart.
struct KeyTouch {
    int index = 0;
    int fingerId = 0;
};

// The touch messages a key node receives from the touch dispatch.
class KeyTouchReceiver {
  public:
    virtual ~KeyTouchReceiver() = default;
    virtual void C_TouchDown(KeyTouch touch) = 0;
    virtual void C_TouchInSide(KeyTouch touch) = 0;
    virtual void C_TouchOutSide(KeyTouch touch) = 0;
};

} // namespace navaz
