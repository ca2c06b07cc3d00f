/*
 * Small factories for the encoder settings pages. Each one makes a widget on the page, names it by
 * its control id and gives it its text, items or range. TabTitle prepares a string-table text for
 * use as a tab title.
 */
#include "profiles/SettingsPages.h"

#include "profiles/EditorHelpers.h"
#include "profiles/ProfileSpinEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace settings_pages {


QCheckBox* MakeCheck(QWidget* page, int id, unsigned textId) { return Named(new QCheckBox(Text(textId), page), id); }

QRadioButton* MakeRadio(QWidget* page, int id, unsigned textId)
{
    auto* radio = Named(new QRadioButton(Text(textId), page), id);
    // Neither may be set when the stored flags say neither.
    radio->setAutoExclusive(false);
    return radio;
}

CProfileSpinEdit* MakeNumber(QWidget* page, int id, int low, int high)
{
    auto* number = Named(new CProfileSpinEdit(page), id);
    number->SetRange(low, high);
    return number;
}

// Item i has text firstTextId + i, so the list index is the stored value.
QComboBox* MakeList(QWidget* page, int id, unsigned firstTextId, int count)
{
    auto* list = Named(new QComboBox(page), id);
    for (int i = 0; i < count; ++i)
        list->addItem(Text(firstTextId + static_cast<unsigned>(i)));
    return list;
}

void SetCheck(QCheckBox* box, bool on) { box->setChecked(on); }

// Example: "Audio & video" becomes "Audio && video", which the tab shows with one ampersand.
QString TabTitle(unsigned textId) { return Text(textId).replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace settings_pages
