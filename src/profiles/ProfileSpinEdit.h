#pragma once

#include <QSpinBox>

// The number box of the profile editors: a spin box whose value is clamped
// into its range, telling its owner when the focus leaves it.
class CProfileSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit CProfileSpinEdit(QWidget* parent = nullptr);

    // Ranges given upside down are put right first.
    void SetRange(int low, int high);
    int GetValue() const { return value(); }
    void SetValue(int value) { setValue(value); }

signals:
    void focusLost();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};
