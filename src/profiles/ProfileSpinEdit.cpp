#include "profiles/ProfileSpinEdit.h"

#include <QFocusEvent>

#include <utility>

CProfileSpinEdit::CProfileSpinEdit(QWidget* parent)
    : CSpinEdit(parent)
{
    setAccelerated(true);
    setKeyboardTracking(true);
}

void CProfileSpinEdit::SetRange(int low, int high)
{
    if (low > high)
        std::swap(low, high);
    CSpinEdit::SetRange(low, high);
}

void CProfileSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // A popup taking the focus for a moment is not the user leaving the box.
    if (event->reason() == Qt::PopupFocusReason) {
        QSpinBox::focusOutEvent(event);
        return;
    }
    CSpinEdit::focusOutEvent(event);
    emit focusLost();
}
