#include "profiles/ProfileSpinEdit.h"

#include <QFocusEvent>

#include <utility>

CProfileSpinEdit::CProfileSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(true);
}

void CProfileSpinEdit::SetRange(int low, int high)
{
    if (low > high)
        std::swap(low, high);
    setRange(low, high);
}

void CProfileSpinEdit::focusOutEvent(QFocusEvent* event)
{
    QSpinBox::focusOutEvent(event);
    // A popup taking the focus for a moment is not the user leaving the box.
    if (event->reason() != Qt::PopupFocusReason)
        emit focusLost();
}
