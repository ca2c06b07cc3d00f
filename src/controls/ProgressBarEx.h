#pragma once

#include "controls/ColorRules.h"
#include "controls/TextFormat.h"

#include <QFont>
#include <QProgressBar>

// A progress bar painted by the program: a gradient or a flat look, and the
// position written over it on request. Owners set the public fields before
// the first paint; range and position are the progress bar's own.
class CProgressBarEx : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressBarEx(QWidget* parent = nullptr);

    // The position, put into the range.
    void SetPos(int value);
    // The right edge of the bar for a client width: the whole width when the range is empty.
    static int BarWidth(int width, int low, int high, int position);
    // What show text writes: "42" or "42 %".
    QString Text() const;

    bool m_gradientStyle = true;
    bool m_border = true;
    bool m_showText = false;
    bool m_percentSign = true;
    bool m_customColors = false;
    COLORREF m_backgroundColor = 0xFFFFFF;
    COLORREF m_barColor = 0xD0D0D0;
    unsigned m_textFormat = DT_CENTER | DT_VCENTER;
    bool m_fontSet = false;
    QFont m_font;

protected:
    void paintEvent(QPaintEvent* event) override;
};
