#pragma once

namespace navaz {

// The touch messages a key node receives from the touch dispatch; each carries the touch's
// index in the frame's touch list.
class KeyTouchReceiver {
  public:
    virtual ~KeyTouchReceiver() = default;
    virtual void C_TouchDown(int touchIndex) = 0;
    virtual void C_TouchInSide(int touchIndex) = 0;
    virtual void C_TouchOutSide() = 0;
};

} // namespace navaz
