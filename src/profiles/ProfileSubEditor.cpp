#include "profiles/ProfileSubEditor.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>

void CProfileSubEditor::TakeWheelOnlyWhenFocused()
{
    QList<QWidget*> boxes;
    for (QComboBox* box : findChildren<QComboBox*>())
        boxes << box;
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        boxes << box;
    for (QWidget* box : boxes) {
        box->setFocusPolicy(Qt::StrongFocus);
        box->installEventFilter(this);
    }
}

bool CProfileSubEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType() && !static_cast<QWidget*>(watched)->hasFocus())
        return true;
    return QWidget::eventFilter(watched, event);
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
