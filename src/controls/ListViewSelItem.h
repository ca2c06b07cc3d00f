#pragma once

#include <QFont>
#include <QString>
#include <QtGlobal>

#include <memory>

// A colour as 0x00BBGGRR, the form the row styles are given in.
using COLORREF = quint32;

// Base of every object shown as a row of a CListViewSel: the row's text
// colours and font. Changing them repaints nothing; the window that changes
// a row repaints the list.
class CListViewSelItem {
public:
    CListViewSelItem();
    virtual ~CListViewSelItem();
    CListViewSelItem(const CListViewSelItem&) = delete;
    CListViewSelItem& operator=(const CListViewSelItem&) = delete;

    // Stores both colours and draws the row in them.
    void SetTextColors(COLORREF normal, COLORREF selected);
    // Back to the list's own colours; the stored colours stay.
    void ResetTextColors();
    // A negative height asks for a character height in pixels, a positive one
    // for a cell height; weight 400 is normal, 700 bold. Replaces any row font.
    void SetFont(int height, const QString& faceName, int weight);
    // Another row's font, shared: the rows of a long list hold one font between them.
    void SetFont(const QFont& font);
    void ResetFont();

    bool HasTextColors() const { return m_textColorsOn; }
    COLORREF NormalTextColor() const { return m_normalTextColor; }
    COLORREF SelectedTextColor() const { return m_selectedTextColor; }
    bool HasFont() const { return m_fontOn; }
    // The row font, or nullptr when the row has none.
    const QFont* RowFont() const { return m_font.get(); }
    // A row whose object is at work is drawn bold. Read on every paint, so a
    // worker thread may change it without touching the row's font.
    virtual bool IsRowBusy() const { return false; }

private:
    bool m_textColorsOn = false;
    COLORREF m_normalTextColor = 0;
    COLORREF m_selectedTextColor = 0;
    bool m_fontOn = false;
    std::unique_ptr<QFont> m_font;
};
