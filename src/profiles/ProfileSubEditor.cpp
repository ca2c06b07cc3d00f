#include "profiles/ProfileSubEditor.h"

#include "controls/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>

void CProfileSubEditor::TakeWheelOnlyWhenFocused()
{
    for (QComboBox* box : findChildren<QComboBox*>())
        ::TakeWheelOnlyWhenFocused(box);
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        ::TakeWheelOnlyWhenFocused(box);
}

void CProfileSubEditor::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
