/*
 * Implements a spin box that lets the user type freely and corrects the text only afterwards.
 * ParseNumber strips the prefix and suffix and parses the rest in the box's locale. validate never
 * refuses text; it returns Intermediate for anything unparsable or out of range. GetPos clamps the
 * typed number into the range, and losing the focus or fixup writes that clamped value back.
 */
#include "controls/SpinEdit.h"

#include "platform/ParseInteger.h"

#include <QLineEdit>

#include <algorithm>
#include <cstdint>

CSpinEdit::CSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    setRange(0, 100);
    setGroupSeparatorShown(true);
}

bool CSpinEdit::ParseNumber(const QString& text, int* value) const
{
    QString digits = text.trimmed();
    // The prefix and suffix are removed only when present, so a bare number also parses.
    if (!prefix().isEmpty() && digits.startsWith(prefix()))
        digits.remove(0, prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    // A number beyond 32 bits is no number: the box keeps its last value.
    const QLocale shown = locale();
    return ParseInteger(digits, *value, &shown);
}

int CSpinEdit::GetPos() const
{
    int value = this->value();
    ParseNumber(lineEdit()->text(), &value);
    if (value > maximum())
        value = maximum();
    if (value < minimum())
        value = minimum();
    return value;
}

void CSpinEdit::SetRange(int low, int high)
{
    if (high < low)
        return;
    // The typed text is read before setRange, so a number still being edited is kept. Example:
    // with range 0..100 and 250 typed, GetPos gives 100, and a new range 0..500 then shows 100.
    const int current = GetPos();
    setRange(low, high);
    setValue(qBound(low, current, high));
}

void CSpinEdit::GetRange(int& low, int& high) const
{
    low = minimum();
    high = maximum();
}

void CSpinEdit::SetPos(int value) { setValue(value); }

bool CSpinEdit::EnableWindow(bool enable)
{
    const bool wasDisabled = !isEnabled();
    setEnabled(enable);
    // Returns the state from before the change, not whether the call changed anything.
    return wasDisabled;
}

QValidator::State CSpinEdit::validate(QString& text, int& pos) const
{
    int value = 0;
    // An in-range number that the base class rejects is downgraded to Intermediate rather than
    // refused.
    if (ParseNumber(text, &value) && value >= minimum() && value <= maximum())
        return QSpinBox::validate(text, pos) == QValidator::Invalid ? QValidator::Intermediate : QValidator::Acceptable;
    // Anything may be typed; leaving the box corrects it.
    return QValidator::Intermediate;
}

void CSpinEdit::fixup(QString& text) const { text = textFromValue(GetPos()); }

void CSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // The clamped value is written back before the base handler runs, so the text and the value
    // agree once the focus leaves.
    SetPos(GetPos());
    QSpinBox::focusOutEvent(event);
}
