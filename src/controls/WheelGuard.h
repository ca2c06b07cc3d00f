#pragma once

class QWidget;

// A value box (a list, a number box) that takes the mouse wheel only once
// the user works in it: a wheel passing over it on the way elsewhere changes
// nothing. The box takes the focus by a click or the keyboard, no longer by
// the wheel.
void TakeWheelOnlyWhenFocused(QWidget* box);
