#pragma once

#include <QSpinBox>

// A number box with up and down buttons and a signed 32-bit range (0 to 100 at
// first). Unlike a plain spin box it lets the user type any text and puts the
// value into the range only when the box loses the focus; a reversed range is
// refused. Numbers from 1000 on show the locale's thousands separator.
class CSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit CSpinEdit(QWidget* parent = nullptr);

    // Ignored when high < low; the value is then put into the new range.
    void SetRange(int low, int high);
    void GetRange(int& low, int& high) const;
    void SetPos(int value);
    // The typed number (or the last value when the text is no number), clamped into the range.
    int GetPos() const;
    // Enables the buttons and the box; true when the box was disabled before.
    bool EnableWindow(bool enable);

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool ParseNumber(const QString& text, int* value) const;
};
