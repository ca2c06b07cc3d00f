#include "profiles/ProfileSpinEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>

CProfileSpinEdit::CProfileSpinEdit(QWidget* parent)
    : CSpinEdit(parent)
{
    setAccelerated(true);
    setKeyboardTracking(true);
}

void CProfileSpinEdit::stepBy(int steps)
{
    CSpinEdit::stepBy(steps);
    emit valueSettled();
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
    emit valueSettled();
}

void CProfileSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    CSpinEdit::keyPressEvent(event);
    // Heard before the dialog's default button takes the Enter.
    if (enter)
        emit valueSettled();
}
