#include "editor/TimeLineTextStyle.h"

#include <algorithm>

QFont CTimeLineTextStyle::Font() const
{
    QFont font(m_faceName);
    // The height is the text's cell; its em is about five sixths of that.
    font.setPixelSize(std::max(1, (m_height * 5 + 3) / 6));
    font.setWeight(m_bold ? QFont::Bold : QFont::Normal);
    font.setItalic(m_italic);
    font.setStrikeOut(m_strikeOut);
    font.setUnderline(m_underline);
    return font;
}
