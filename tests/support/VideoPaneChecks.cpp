/*
 * Checks a video pane as a user sees it. The pane's visible controls must not overlap, and the
 * time label must be wide enough for its text. Every pixel of the pane's grab that isPicture
 * accepts must fall inside the video window, outside any control that covers it. At least one such
 * pixel must be there.
 */
#include "support/VideoPaneChecks.h"

#include <QImage>
#include <QLabel>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

void ExpectVideoPaneInOrder(QWidget* pane, QWidget* video, const QLabel* time,
                            const std::function<bool(QRgb)>& isPicture)
{
    ASSERT_TRUE(pane && video && time);
    QList<QWidget*> controls;
    // Only the pane's direct, visible children count; hidden ones and grandchildren are left out.
    for (QWidget* child : pane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible())
            controls << child;
    for (qsizetype a = 0; a < controls.size(); ++a)
        for (qsizetype b = a + 1; b < controls.size(); ++b)
            EXPECT_FALSE(controls[a]->geometry().intersects(controls[b]->geometry()))
                << controls[a]->objectName().toStdString() << " over " << controls[b]->objectName().toStdString();

    EXPECT_GE(time->width(), time->fontMetrics().horizontalAdvance(time->text())) << time->text().toStdString();

    // Where the picture may show: the video window, less what lies over it.
    QRegion allowed(video->geometry());
    for (QWidget* control : controls)
        if (control != video)
            allowed -= control->geometry();
    // Converted to RGB32 so pixel() gives a plain QRgb for isPicture.
    const QImage grabbed = pane->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < grabbed.height(); ++y)
        for (int x = 0; x < grabbed.width(); ++x)
            if (isPicture(grabbed.pixel(x, y)))
                ++(allowed.contains(QPoint(x, y)) ? inside : outside);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}
