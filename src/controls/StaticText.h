#pragma once

#include "controls/ColorRules.h"
#include "controls/TextFormat.h"

#include <QWidget>

// A text label with its own font, text and background colours and an optional
// rounded border: white "Tahoma" 13 on black with a grey border at first.
class CStaticText : public QWidget {
    Q_OBJECT
public:
    explicit CStaticText(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    // Takes effect at the next paint.
    void SetColors(COLORREF text, COLORREF background, COLORREF border);
    void SetBorder(int width, int roundness);
    void SetFormat(unsigned format);
    void SetFont(const QString& faceName, int height, int weight);
    const QFont& TextFont() const { return m_font; }
    // Paints the label.
    void Draw(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RepaintNow();

    int m_borderWidth = 1;
    int m_roundness = 0;
    COLORREF m_textColor = 0xFFFFFF;
    COLORREF m_backgroundColor = 0;
    COLORREF m_borderColor = 0x808080;
    QFont m_font;
    unsigned m_format = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    QString m_text;
};
