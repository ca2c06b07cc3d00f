/*
 * Accepts Return, Enter and Escape and reports them taken; any other key is left alone.
 */
#include "controls/DialogKeys.h"

#include <QKeyEvent>

bool SwallowDialogKeys(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return true;
    default:
        return false;
    }
}
