#pragma once

class QWidget;

namespace vantrelisk
{

// Program-wide, once: a wheel turned over a value control (a pop-up, a slider, a step box, a program-drawn slider)
// that does not hold the keyboard focus scrolls what is around it, as if the control were not there, and leaves
// its value alone. The wheel no longer gives such a control the focus either: a pass over a page would otherwise
// pick up the first one met. A focused control still takes the wheel.
void installWheelGuard();

// Whether the wheel would change `widget`'s value when it holds the focus.
bool takesTheWheel(const QWidget &widget);

}
