#include "controls/ListViewSelItem.h"

#include <QFontMetricsF>

CListViewSelItem::CListViewSelItem() = default;

CListViewSelItem::~CListViewSelItem() = default;

void CListViewSelItem::SetTextColors(COLORREF normal, COLORREF selected)
{
    m_normalTextColor = normal;
    m_selectedTextColor = selected;
    m_textColorsOn = true;
}

void CListViewSelItem::ResetTextColors()
{
    m_textColorsOn = false;
}

void CListViewSelItem::SetFont(int height, const QString& faceName, int weight)
{
    m_font.reset();
    auto font = std::make_unique<QFont>(faceName);
    font->setItalic(false);
    // 0 leaves the weight to the font, as it does the height below.
    if (weight > 0)
        font->setWeight(QFont::Weight(qBound(1, weight, 1000)));
    if (height < 0) {
        font->setPixelSize(-height);
    } else if (height > 0) {
        // A cell height includes the font's leading: scale the em size down to fit.
        font->setPixelSize(height);
        const qreal cell = QFontMetricsF(*font).height();
        if (cell > height)
            font->setPixelSize(qMax(1, qRound(height * height / cell)));
    }
    m_font = std::move(font);
    m_fontOn = true;
}

void CListViewSelItem::SetFont(const QFont& font)
{
    m_font = std::make_unique<QFont>(font);
    m_fontOn = true;
}

void CListViewSelItem::ResetFont()
{
    m_font.reset();
    m_fontOn = false;
}
