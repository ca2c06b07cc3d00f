/*
 * Gives every combo box and spin box among the sub-editor's children at the time of the call the
 * focused-only wheel rule, and passes a key to QWidget only when SwallowDialogKeys does not take
 * it.
 */
#include "profiles/ProfileSubEditor.h"

#include "controls/DialogKeys.h"
#include "controls/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QComboBox>

void CProfileSubEditor::TakeWheelOnlyWhenFocused()
{
    for (QComboBox* box : findChildren<QComboBox*>())
        ::TakeWheelOnlyWhenFocused(box);
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        ::TakeWheelOnlyWhenFocused(box);
}

void CProfileSubEditor::keyPressEvent(QKeyEvent* event)
{
    if (!SwallowDialogKeys(event))
        QWidget::keyPressEvent(event);
}
