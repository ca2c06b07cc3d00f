#pragma once

#include "controls/ColorRules.h"
#include "controls/TextFormat.h"

#include <QFont>
#include <QString>

// A font together with the layout of one text: the clip names and the ruler labels.
class CTimeLineTextStyle {
public:
    QString m_faceName = QStringLiteral("Tahoma");
    int m_height = 12; // pixels
    bool m_bold = false;
    bool m_italic = false;
    bool m_strikeOut = false;
    bool m_underline = false;
    int m_marginLeft = 5;
    int m_marginTop = 5;
    int m_marginRight = 5;
    int m_marginBottom = 5;
    COLORREF m_textColor = 0;
    unsigned m_format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    QString m_text;

    QFont Font() const;
};
