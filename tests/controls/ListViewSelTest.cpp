/*
 * Tests a list view whose rows can carry an object that styles the whole row. ListFixture builds a
 * two-column, three-row model in which the first two rows point at CRow objects through
 * kRowObjectRole and the third points at none, and shows it in a CListViewSel. COpenDelegate makes
 * the delegate's initStyleOption callable, so tests can read the palette and font it picks for an
 * index without painting. The drawing test grabs the viewport and scans each row's band of pixels
 * with HasColour. The drop test sends drag-enter and drop events straight to the viewport and
 * watches FilesDropped.
 */
#include "controls/ListViewSel.h"
#include "controls/ListViewSelItem.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A concrete row object whose busy state the tests flip directly through m_busy; IsRowBusy only
// reads that flag.
class CRow final : public CListViewSelItem {
public:
    bool IsRowBusy() const override { return m_busy.load(); }
    std::atomic<bool> m_busy{false};
};

// Takes the base constructors and makes initStyleOption public; the tests need nothing else from
// it.
class COpenDelegate final : public CListViewSelDelegate {
public:
    using CListViewSelDelegate::CListViewSelDelegate;
    using CListViewSelDelegate::initStyleOption;
};

// So full red sits in the low byte; the tests compare these values with Qt::red and Qt::green
// after the delegate has turned them into QColor.
constexpr COLORREF kRed = 0x000000FF;   // 0x00BBGGRR
constexpr COLORREF kGreen = 0x0000FF00;

// The model and the rows are declared before the list, so the list is destroyed first. Members are
// destroyed in reverse order, and the list holds the model while the model holds pointers into
// rows.
struct ListFixture {
    ListFixture()
    {
        model.setColumnCount(2);
        for (int i = 0; i < 3; ++i) {
            QList<QStandardItem*> cells{new QStandardItem(QStringLiteral("row %1 name").arg(i)),
                                        new QStandardItem(QStringLiteral("row %1 size").arg(i))};
            model.appendRow(cells);
        }
        // Row 2 has no object and must look like a plain list's row.
        model.setData(model.index(0, 0), CListViewSel::RowData(&rows[0]), CListViewSel::kRowObjectRole);
        // Only column 0 carries the object; the "second column" case below expects its style to
        // reach column 1 of the same row too.
        model.setData(model.index(1, 0), CListViewSel::RowData(&rows[1]), CListViewSel::kRowObjectRole);
        list.setModel(&model);
        // A fixed viewport size for the grab test, which reads the bands of all three rows.
        list.resize(320, 120);
    }
    QStandardItemModel model;
    CRow rows[2];
    CListViewSel list;
};

// Whether any pixel of the image's band of rows [top, bottom) is close to colour.
bool HasColour(const QImage& image, int top, int bottom, QColor colour)
{
    // The band is clamped to the image, so a rectangle reaching past an edge is still safe to
    // scan. Callers pass QRect::bottom(), which is inclusive, so the rectangle's last pixel row is
    // left out.
    for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by up to 39, which lets softened text edges count. For
            // example, a pixel of (230, 20, 30) matches red (255, 0, 0), since the differences are
            // 25, 20 and 30.
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40)
                return true;
        }
    }
    // Also the result for an empty or fully clamped band.
    return false;
}

} // namespace

TEST(ListViewSelItem, StyleIsRememberedUntilReset)
{
    CRow row;
    // A fresh row styles nothing, and RowFont is null rather than a default font.
    EXPECT_FALSE(row.HasTextColors());
    EXPECT_FALSE(row.HasFont());
    EXPECT_EQ(row.RowFont(), nullptr);

    row.SetTextColors(kRed, kGreen);
    // Resetting only drops the "has colours" state; the colours read back as they were set.
    row.ResetTextColors();
    EXPECT_FALSE(row.HasTextColors());
    EXPECT_EQ(row.NormalTextColor(), kRed);
    EXPECT_EQ(row.SelectedTextColor(), kGreen);

    // A negative height is taken as the character height: -14 gives a pixel size of 14, and weight
    // 700 is Bold.
    row.SetFont(-14, QStringLiteral("DejaVu Sans"), 700);
    ASSERT_NE(row.RowFont(), nullptr);
    EXPECT_EQ(row.RowFont()->pixelSize(), 14);
    EXPECT_EQ(row.RowFont()->weight(), QFont::Bold);
    EXPECT_FALSE(row.RowFont()->italic());

    // A positive height is the whole cell, leading included.
    row.SetFont(20, QStringLiteral("DejaVu Sans"), 400);
    EXPECT_EQ(row.RowFont()->weight(), QFont::Normal);
    // For a cell of 20 the line height may be at most 21 while the pixel size stays at least 14,
    // so the font is fitted to the whole cell and not given a pixel size of 20.
    EXPECT_LE(QFontMetricsF(*row.RowFont()).height(), 21.0);
    EXPECT_GE(row.RowFont()->pixelSize(), 14);

    // Back to no font at all: RowFont returns null again.
    row.ResetFont();
    EXPECT_FALSE(row.HasFont());
    EXPECT_EQ(row.RowFont(), nullptr);
}

TEST(ListViewSel, RowObjectStylesEveryCellOfItsRow)
{
    ListFixture f;
    COpenDelegate delegate;
    // Only row 0 gets a style. Row 1 has an object with none, so it shows what an unstyled object
    // falls back to.
    f.rows[0].SetTextColors(kRed, kGreen);
    f.rows[0].SetFont(-20, QStringLiteral("DejaVu Sans"), 700);

    // The list's own palette, which unstyled rows must keep.
    QStyleOptionViewItem plain;
    plain.initFrom(&f.list);
    const QColor listText = plain.palette.color(QPalette::Text);
    const QColor listHighlighted = plain.palette.color(QPalette::HighlightedText);

    struct Case { const char* name; int row; int column; QStyle::State state; QColor text; QColor highlighted; };
    // A styled row writes one colour into both palette roles: the normal colour when not selected
    // and the selected colour when selected. Focus without selection still counts as not selected.
    const Case cases[] = {
        {"normal", 0, 0, QStyle::State_Enabled, Qt::red, Qt::red},
        {"second column", 0, 1, QStyle::State_Enabled, Qt::red, Qt::red},
        {"selected", 0, 0, QStyle::State_Enabled | QStyle::State_Selected, Qt::green, Qt::green},
        {"focus alone", 0, 1, QStyle::State_Enabled | QStyle::State_HasFocus, Qt::red, Qt::red},
        {"object without style", 1, 0, QStyle::State_Selected, listText, listHighlighted},
        {"no object", 2, 0, QStyle::State_Selected, listText, listHighlighted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a copy of the plain option, so no state or colour carries over
        // from the case before.
        QStyleOptionViewItem option = plain;
        option.state = c.state;
        delegate.initStyleOption(&option, f.model.index(c.row, c.column));
        EXPECT_EQ(option.palette.color(QPalette::Text), c.text);
        EXPECT_EQ(option.palette.color(QPalette::HighlightedText), c.highlighted);
        // Bold only on row 0, the only row with a 700-weight font, even in its second column.
        EXPECT_EQ(option.font.bold(), c.row == 0);
    }

    // With the colours reset but the font kept, a selected row goes back to the list's highlighted
    // text colour.
    f.rows[0].ResetTextColors();
    QStyleOptionViewItem option = plain;
    option.state = QStyle::State_Selected;
    delegate.initStyleOption(&option, f.model.index(0, 0));
    EXPECT_EQ(option.palette.color(QPalette::HighlightedText), listHighlighted);
}

TEST(ListViewSel, ABusyRowIsBoldWithoutAFontOfItsOwn)
{
    ListFixture f;
    COpenDelegate delegate;
    QStyleOptionViewItem plain;
    plain.initFrom(&f.list);
    QStyleOptionViewItem option = plain;
    // Row 1 has no font of its own, and its second column is asked, so the busy state must also
    // reach every cell of the row.
    delegate.initStyleOption(&option, f.model.index(1, 1));
    EXPECT_FALSE(option.font.bold());
    f.rows[1].m_busy = true;
    // The option is reset to the list's font before asking again, so the bold can only come from
    // the busy flag.
    option = plain;
    delegate.initStyleOption(&option, f.model.index(1, 1));
    EXPECT_TRUE(option.font.bold());
}

TEST(ListViewSel, DrawsRowsInTheirOwnColours)
{
    ListFixture f;
    f.rows[0].SetTextColors(kRed, kGreen);
    // Each row's normal colour is the other row's selected colour, so finding the wrong colour in
    // a band shows which rule drew it.
    f.rows[1].SetTextColors(kGreen, kRed);
    // Rows selects both cells of row 1.
    f.list.selectionModel()->select(f.model.index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.list.show();
    const QImage image = f.list.viewport()->grab().toImage();
    // The grab is saved only when the environment names a directory, for looking at by hand.
    if (!qEnvironmentVariableIsEmpty("PALLENDO_GRAB_DIR"))
        image.save(qEnvironmentVariable("PALLENDO_GRAB_DIR") + QStringLiteral("/listviewsel.png"));

    const QRect first = f.list.visualRect(f.model.index(0, 0));
    const QRect second = f.list.visualRect(f.model.index(1, 0));
    const QRect third = f.list.visualRect(f.model.index(2, 0));
    // Row 0 is not selected: its normal red, and none of its selected green.
    EXPECT_TRUE(HasColour(image, first.top(), first.bottom(), Qt::red));
    EXPECT_FALSE(HasColour(image, first.top(), first.bottom(), Qt::green));
    // Selected: the selected colour, not the normal one.
    EXPECT_TRUE(HasColour(image, second.top(), second.bottom(), Qt::red));
    EXPECT_FALSE(HasColour(image, second.top(), second.bottom(), Qt::green));
    // Row 2 has no object, so it must not pick up a row object's red.
    EXPECT_FALSE(HasColour(image, third.top(), third.bottom(), Qt::red));
}

TEST(ListViewSel, HandsDroppedLocalFilesToItsOwner)
{
    ListFixture f;
    QSignalSpy dropped(&f.list, &CListViewSel::FilesDropped);
    // The paths hold spaces and non-ASCII letters, and must come back unchanged and in order.
    const QStringList paths{QStringLiteral("/home/user/My Videos/Fête à Zürich.avi"), QStringLiteral("/tmp/b.mkv")};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(paths[0]), QUrl(QStringLiteral("https://example.com/clip.flv")),
                  QUrl::fromLocalFile(paths[1])});

    // Sends the enter event, then the drop, to the viewport, and reports whether the enter was
    // accepted.
    auto drop = [&] {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.list.viewport(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.list.viewport(), &event);
        return enter.isAccepted();
    };

    // Files are taken only once the owner allows them.
    EXPECT_FALSE(drop());
    EXPECT_EQ(dropped.count(), 0);

    f.list.SetAcceptFiles(true);
    EXPECT_TRUE(drop());
    ASSERT_EQ(dropped.count(), 1);
    // The signal carries only the local paths in their order; the web URL is left out.
    EXPECT_EQ(dropped.first().first().toStringList(), paths);
    // The list adds no rows itself; the files are only handed on through the signal.
    EXPECT_EQ(f.model.rowCount(), 3);
}
