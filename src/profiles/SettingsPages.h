#pragma once

// Widgets shared by the encoder settings dialogs.

#include <QString>

class CProfileSpinEdit;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QRadioButton;
class QWidget;

namespace settings_pages {

QCheckBox* MakeCheck(QWidget* page, int id, unsigned textId);
QRadioButton* MakeRadio(QWidget* page, int id, unsigned textId);
CProfileSpinEdit* MakeNumber(QWidget* page, int id, int low, int high);
// A list of count texts from firstTextId on.
QComboBox* MakeList(QWidget* page, int id, unsigned firstTextId, int count);
// Check boxes are shown set for any stored value but 0.
void SetCheck(QCheckBox* box, bool on);
// Escapes the ampersand of a tab title, which would otherwise mark a shortcut.
QString TabTitle(unsigned textId);

} // namespace settings_pages
