#include "profiles/ProfileSpinEdit.h"

#include <QFocusEvent>

CProfileSpinEdit::CProfileSpinEdit(QWidget* parent)
    : CSpinEdit(parent)
{
    setAccelerated(true);
    setKeyboardTracking(true);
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
