#pragma once

#include "controls/SpinEdit.h"

// The number box of the profile editors: any number may be typed, and leaving
// the box puts it into the range (a typed 5000 in a box that ends at 4000
// becomes 4000) before the owner hears that the focus left it.
class CProfileSpinEdit : public CSpinEdit {
    Q_OBJECT
public:
    explicit CProfileSpinEdit(QWidget* parent = nullptr);

    // The typed number clamped into the range, as leaving the box would make it.
    int GetValue() const { return GetPos(); }
    void SetValue(int value) { SetPos(value); }

    void stepBy(int steps) override;

signals:
    void focusLost();
    // The user has settled on a number: a step (arrows, keys, wheel), Enter, or
    // leaving the box; never a digit typed on the way to a longer number.
    void valueSettled();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
