#include "editor/MarkerTrack.h"
#include "editor/TimeLine.h"
#include "editor/TimeLineOwner.h"
#include "editor/TimeLineTrack.h"

#include "support/PaintCounter.h"
#include "support/QtPrinters.h"
#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace timeline;

namespace {

// Writes down every notification as text, in order.
class CRecordingOwner : public ITimeLineOwner {
public:
    QStringList m_calls;
    double m_lastTime = -1.0;

    void OnButtonClick(int id) override { m_calls << QStringLiteral("click %1").arg(id); }
    void OnCursorChanged(double t) override { Time(QStringLiteral("cursor"), t); }
    void OnSelectionStartChanged(double t) override { Time(QStringLiteral("start"), t); }
    void OnSelectionEndChanged(double t) override { Time(QStringLiteral("end"), t); }
    void OnTrackDoubleClick(int track, int hit) override { Hit(QStringLiteral("double"), track, hit); }
    void OnTrackButtonDown(int track, int hit) override { Hit(QStringLiteral("down"), track, hit); }
    void OnTrackButtonUp(int track, int hit) override { Hit(QStringLiteral("up"), track, hit); }
    void OnMarkerMoved(int index) override { m_calls << QStringLiteral("moved %1").arg(index); }

private:
    void Time(const QString& what, double t)
    {
        m_lastTime = t;
        m_calls << what;
    }
    void Hit(const QString& what, int track, int hit)
    {
        m_calls << QStringLiteral("%1 %2 0x%3").arg(what).arg(track).arg(hit, 2, 16, QLatin1Char('0'));
    }
};

QImage Thumbnail(QColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(8, 8, 48, 32, Qt::white);
    return image;
}

QImage Square(QColor colour, int size = 16)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF local(point);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, modifiers);
    QCoreApplication::sendEvent(widget, &event);
}

void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, m);
}
void Drag(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
void Hover(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
void Release(QWidget* w, QPoint p) { SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

constexpr int kStripY = 4;  // in the marker strip
constexpr int kLowerY = 20; // below it, in the ruler

class TimeLineTest : public ::testing::Test {
protected:
    // 700 x 220 pixels: the content is 586 pixels wide from x = 95.
    void SetUp() override { Make(700, 60.0, 50.0); }

    void Make(int width, double duration, double ticksPerSecond)
    {
        m_timeLine = std::make_unique<CTimeLine>();
        m_timeLine->resize(width, 220);
        QPalette palette = m_timeLine->palette();
        palette.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
        palette.setColor(QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
        palette.setColor(QPalette::Mid, QColor(0xB4, 0xB4, 0xB4));
        m_timeLine->setPalette(palette);
        m_timeLine->show();
        (void)QTest::qWaitForWindowExposed(m_timeLine.get());
        if (duration > 0.0)
            AddClip(duration, QStringLiteral("clip.avi"));
        m_timeLine->SetOwner(&m_owner, ticksPerSecond);
    }

    int AddClip(double duration, const QString& name, const QImage& thumbnail = {})
    {
        auto clip = std::make_unique<CTimeLineClip>();
        clip->SetDuration(duration);
        clip->SetName(name);
        clip->SetThumbnail(thumbnail);
        int id = -1;
        m_timeLine->AddClip(std::move(clip), &id);
        return id;
    }

    // The client x of edited time t.
    int X(double t) const { return kContentLeft + m_timeLine->TimeToPixel(t); }

    CRecordingOwner m_owner;
    std::unique_ptr<CTimeLine> m_timeLine;
};

} // namespace

TEST_F(TimeLineTest, APlainClickPutsTheCursorAndADragMovesTheEnd)
{
    CTimeLine& tl = *m_timeLine;
    QTest::mousePress(&tl, Qt::LeftButton, Qt::NoModifier, QPoint(95 + 293, kLowerY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"cursor", "down 0 0x02"}));
    EXPECT_DOUBLE_EQ(m_owner.m_lastTime, 30.0);
    EXPECT_TRUE(tl.hasFocus());
    EXPECT_FALSE(tl.HasSelection());

    m_owner.m_calls.clear();
    QTest::mouseMove(&tl, QPoint(95 + 100, kLowerY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"end"}));
    EXPECT_NEAR(tl.StoredSelectionEnd(), 100 * 60.0 / 586, 1e-9);
    // The end went left past the start: the readers still sort them.
    EXPECT_EQ(tl.StoredSelectionStart(), 30.0);
    EXPECT_NEAR(tl.GetSelectionStart(), 100 * 60.0 / 586, 1e-9);
    EXPECT_EQ(tl.GetSelectionEnd(), 30.0);

    m_owner.m_calls.clear();
    QTest::mouseRelease(&tl, Qt::LeftButton, Qt::NoModifier, QPoint(95 + 100, kLowerY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"up 0 0x00"}));
    EXPECT_EQ(tl.GetCapturedTrack(), -1);
}

TEST_F(TimeLineTest, ShiftClicksExtendTheSelection)
{
    struct Case {
        const char* name;
        double t;
        bool editing;
        QStringList calls;
        double start;
        double end;
    };
    const Case cases[] = {
        {"past the end", 30, true, {"end", "down 0 0x02"}, 10, 30},
        {"before the start", 5, true, {"start", "down 0 0x02"}, 5, 20},
        {"inside", 15, true, {"down 0 0x02"}, 10, 20},
        {"editing off is a plain click", 30, false, {"cursor", "down 0 0x02"}, 30, 30},
    };
    CTimeLine& tl = *m_timeLine;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tl.SetSelection(10.0, 20.0);
        tl.EnableSelectionEditing(c.editing);
        m_owner.m_calls.clear();
        // 586 pixels for 60 s: t seconds lie at 586 t / 60 pixels.
        const int x = 95 + static_cast<int>(std::ceil(c.t * 586 / 60.0));
        Press(&tl, QPoint(x, kLowerY), Qt::ShiftModifier);
        Release(&tl, QPoint(x, kLowerY));
        ASSERT_GE(m_owner.m_calls.size(), c.calls.size());
        EXPECT_EQ(m_owner.m_calls.mid(0, c.calls.size()), c.calls);
        EXPECT_NEAR(tl.GetSelectionStart(), c.start, 0.1);
        EXPECT_NEAR(tl.GetSelectionEnd(), c.end, 0.1);
    }
}

TEST_F(TimeLineTest, ASelectionEdgeIsDraggedAlone)
{
    CTimeLine& tl = *m_timeLine;
    tl.SetSelection(10.0, 20.0);
    const int xs = X(10.0);
    Press(&tl, QPoint(xs + 1, kLowerY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x82"}));
    EXPECT_TRUE(tl.MarkerTrack().IsDraggingStart());
    Drag(&tl, QPoint(X(5.0), kLowerY));
    Release(&tl, QPoint(X(5.0), kLowerY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x82", "start", "up 0 0x00"}));
    EXPECT_NEAR(tl.GetSelectionStart(), 5.0, 0.11);
    EXPECT_EQ(tl.GetSelectionEnd(), 20.0);

    // With editing off the edge is not a grip: the press moves the cursor.
    tl.EnableSelectionEditing(false);
    m_owner.m_calls.clear();
    Press(&tl, QPoint(X(20.0), kLowerY));
    Release(&tl, QPoint(X(20.0), kLowerY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"cursor", "down 0 0x02"}));
    EXPECT_FALSE(tl.HasSelection());
}

TEST_F(TimeLineTest, AClickAtTheContentEdgeOfAScrolledView)
{
    // 600 pixels of content at zoom 200 give 1200 pixels for 60 s.
    Make(714, 60.0, 50.0);
    CTimeLine& tl = *m_timeLine;
    tl.SetZoom(200);
    ASSERT_EQ(tl.GetFullWidth(), 1200);
    tl.OnHScroll(SB_THUMBPOSITION, 120);
    ASSERT_EQ(tl.GetScrollPosition(), 120);
    Press(&tl, QPoint(kContentLeft, kLowerY));
    EXPECT_DOUBLE_EQ(m_owner.m_lastTime, 6.0);
    EXPECT_EQ(tl.HorizontalBar()->value(), 120);
}

TEST_F(TimeLineTest, AMarkerIsPickedDraggedAndReported)
{
    CTimeLine& tl = *m_timeLine;
    tl.AddMarker(5.0);
    const int id = tl.AddMarker(20.0);
    tl.SelectMarker(-1);
    QTest::mousePress(&tl, Qt::LeftButton, Qt::NoModifier, QPoint(X(20.0) + 2, kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x32"}));
    EXPECT_EQ(tl.GetSelectedMarker(), id);
    EXPECT_EQ(tl.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&tl, QPoint(X(30.0), kStripY));
    QTest::mouseRelease(&tl, Qt::LeftButton, Qt::NoModifier, QPoint(X(30.0), kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x32", "up 0 0x00", "moved 1"}));
    EXPECT_NEAR(tl.GetMarkerTime(id), 30.0, 0.11);
    EXPECT_NEAR(tl.GetMarkerSourceTime(id), 30.0, 0.11);
    EXPECT_EQ(tl.GetMarkerTime(0), 5.0);
}

TEST_F(TimeLineTest, DraggedMarkersStopAtTheEnds)
{
    CTimeLine& tl = *m_timeLine;
    const int id = tl.AddMarker(20.0);
    Press(&tl, QPoint(X(20.0), kStripY));
    Drag(&tl, QPoint(40, kStripY)); // over the header
    EXPECT_EQ(tl.GetMarkerTime(id), 0.0);
    EXPECT_EQ(tl.GetScrollPosition(), 0);
    Drag(&tl, QPoint(699, kStripY)); // over the vertical bar
    EXPECT_DOUBLE_EQ(tl.GetMarkerTime(id), 60.0);
    // Exactly on the content's right edge nothing changes.
    Drag(&tl, QPoint(95 + 585 + 1, kStripY));
    EXPECT_DOUBLE_EQ(tl.GetMarkerTime(id), 60.0);
    Release(&tl, QPoint(699, kStripY));

    // Zoomed in, a pointer beyond the right edge pins the marker at the view's
    // right edge and moves the view 6 pixels a step.
    tl.SetZoom(1000);
    tl.OnHScroll(SB_BOTTOM, 0);
    const qint64 maximum = tl.GetScrollMaximum();
    tl.OnHScroll(SB_THUMBPOSITION, static_cast<int>(maximum - 60));
    const double rightEdge = tl.PixelToTime(tl.GetContentWidth());
    const int other = tl.AddMarker(tl.PixelToTime(300));
    Press(&tl, QPoint(kContentLeft + 300, kStripY));
    ASSERT_EQ(tl.GetSelectedMarker(), other);
    Drag(&tl, QPoint(699, kStripY));
    EXPECT_DOUBLE_EQ(tl.GetMarkerTime(other), rightEdge);
    EXPECT_EQ(tl.GetScrollPosition(), maximum - 54);
    Release(&tl, QPoint(699, kStripY));
}

TEST_F(TimeLineTest, CutMarksArePickedLastFirstAndLoseToMarkers)
{
    CTimeLine& tl = *m_timeLine;
    const int first = tl.AddDeleteZone(10.0, 12.0);
    // A short cut right after: its mark overlaps the first one's.
    const int second = tl.AddDeleteZone(10.1, 11.0);
    ASSERT_EQ(tl.GetCutRegionCount(), 2);
    tl.SelectDeleteZone(-1);
    Press(&tl, QPoint(X(10.0) + 1, kStripY));
    Release(&tl, QPoint(X(10.0) + 1, kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x52"}));
    EXPECT_EQ(tl.GetSelectedDeleteZone(), second);
    (void)first;

    const int marker = tl.AddMarker(10.0);
    m_owner.m_calls.clear();
    Press(&tl, QPoint(X(10.0), kStripY));
    Release(&tl, QPoint(X(10.0), kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x32", "up 0 0x00", "moved 0"}));
    EXPECT_EQ(tl.GetSelectedMarker(), marker);

    m_owner.m_calls.clear();
    Press(&tl, QPoint(X(40.0), kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x12"}));
}

TEST_F(TimeLineTest, AMarkerInsideACutCannotBePicked)
{
    CTimeLine& tl = *m_timeLine;
    tl.AddMarker(11.0);
    tl.AddDeleteZone(10.0, 12.0);
    Press(&tl, QPoint(X(10.0) + 1, kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x52"}));
}

TEST_F(TimeLineTest, DoubleClicksPickWithoutDragging)
{
    CTimeLine& tl = *m_timeLine;
    tl.AddDeleteZone(10.0, 12.0);
    const int marker = tl.AddMarker(10.0);
    tl.SelectMarker(-1);
    QTest::mouseDClick(&tl, Qt::LeftButton, Qt::NoModifier, QPoint(X(10.0), kStripY));
    EXPECT_TRUE(m_owner.m_calls.contains(QStringLiteral("double 0 0x32")));
    EXPECT_EQ(tl.GetSelectedMarker(), marker);
    EXPECT_EQ(tl.MarkerTrack().GetDraggedMarker(), -1);

    m_owner.m_calls.clear();
    SendMouse(&tl, QEvent::MouseButtonDblClick, QPoint(X(30.0), kLowerY), Qt::LeftButton, Qt::LeftButton);
    SendMouse(&tl, QEvent::MouseButtonDblClick, QPoint(40, kLowerY), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(m_owner.m_calls, QStringList({"double 0 0x02", "double 0 0x01"}));
}

// The toolkit's own double click: press, release, press, the double click and
// a release, with the hand moving a little before it lets go.
TEST_F(TimeLineTest, TheDoubleClicksSecondPressDragsNothing)
{
    CTimeLine& tl = *m_timeLine;
    const int marker = tl.AddMarker(10.0);
    tl.AddMarker(30.0);
    const struct {
        int y;
        const char* reported;
    } cases[] = {{kStripY, "double 0 0x32"}, {kLowerY, "double 0 0x02"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        const QPoint at(X(10.0), c.y);
        Press(&tl, at);
        Release(&tl, at);
        Press(&tl, at);
        m_owner.m_calls.clear();
        SendMouse(&tl, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Drag(&tl, at + QPoint(40, 0));
        Release(&tl, at + QPoint(40, 0));
        EXPECT_EQ(m_owner.m_calls, QStringList({QString::fromLatin1(c.reported)}));
        EXPECT_EQ(tl.GetMarkerTime(marker), 10.0);
        EXPECT_FALSE(tl.HasSelection());
        EXPECT_EQ(tl.MarkerTrack().GetDraggedMarker(), -1);
        EXPECT_FALSE(tl.HasMouseCapture());
    }
}

TEST_F(TimeLineTest, HeaderButtonsClickOnRelease)
{
    CTimeLine& tl = *m_timeLine;
    int ids[3] = {-1, -1, -1};
    for (int& id : ids)
        tl.MarkerTrack().AddButton(std::make_unique<CTimeLineButton>(Square(Qt::darkGreen)), &id);
    tl.MarkerTrack().AddButton(nullptr, nullptr);
    EXPECT_EQ(ids[2], 2);
    const QPoint second(39 + 8, 15);

    Press(&tl, second);
    EXPECT_EQ(tl.MarkerTrack().GetHotButton(), 1);
    EXPECT_EQ(tl.MarkerTrack().GetButtonState(), 2);
    Release(&tl, second);
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x01", "up 0 0x00", "click 1"}));

    // Hovering makes a button hot: a release over it clicks it, wherever the press was.
    m_owner.m_calls.clear();
    Hover(&tl, QPoint(16, 15));
    EXPECT_EQ(tl.MarkerTrack().GetButtonState(), 1);
    Release(&tl, QPoint(16, 15));
    EXPECT_EQ(m_owner.m_calls, QStringList({"up 0 0x00", "click 0"}));

    // Moving off a pressed button clears it; the release then says nothing.
    m_owner.m_calls.clear();
    Press(&tl, second);
    Drag(&tl, QPoint(63, 25)); // between two buttons
    EXPECT_EQ(tl.MarkerTrack().GetHotButton(), -1);
    EXPECT_EQ(tl.MarkerTrack().GetButtonState(), 0);
    Release(&tl, QPoint(63, 25));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x01"}));

    // Leaving the window leaves a hovered button.
    Hover(&tl, QPoint(16, 15));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tl, &leave);
    EXPECT_EQ(tl.MarkerTrack().GetButtonState(), 0);
}

TEST_F(TimeLineTest, WithoutClipsTheMouseIsIgnoredButFocusIsTaken)
{
    Make(700, 0.0, 50.0);
    CTimeLine& tl = *m_timeLine;
    Press(&tl, QPoint(300, kLowerY));
    Release(&tl, QPoint(300, kLowerY));
    EXPECT_TRUE(m_owner.m_calls.isEmpty());
    EXPECT_TRUE(tl.hasFocus());
    EXPECT_EQ(tl.AddMarker(0.0), 0);
    EXPECT_EQ(tl.TimeToPixel(10.0), 0);
    EXPECT_EQ(tl.GetMaxZoom(), 100);
}

TEST_F(TimeLineTest, ZoomFitsAndCentresTheSelection)
{
    CTimeLine& tl = *m_timeLine;
    EXPECT_EQ(tl.GetMaxZoom(), 2560);
    tl.SetZoom(-1); // nothing selected
    EXPECT_EQ(tl.GetZoom(), 100);
    tl.SetSelection(10.0, 20.0);
    tl.SetZoom(-1);
    EXPECT_EQ(tl.GetZoom(), 600);
    qint64 xs = 0;
    qint64 xe = 0;
    tl.MarkerTrack().GetSelectionPixels(&xs, &xe);
    EXPECT_EQ(xs, 0); // 600 % fits the ten seconds into the whole content
    EXPECT_EQ(xe, tl.GetContentWidth());

    // Zooming keeps the selection's start where it was in view...
    tl.SetZoom(100);
    tl.SetSelection(30.0, 32.0);
    tl.SetZoom(1000);
    tl.MarkerTrack().GetSelectionPixels(&xs, &xe);
    EXPECT_EQ(xs, 293);
    // ...and fitting centres it, here at the largest zoom.
    tl.SetZoom(-1);
    EXPECT_EQ(tl.GetZoom(), 2560);
    tl.MarkerTrack().GetSelectionPixels(&xs, &xe);
    EXPECT_EQ(xs, 43);
    EXPECT_NEAR(xs, tl.GetContentWidth() - xe, 1);

    // A fit beyond the largest zoom takes the largest.
    tl.SetSelection(10.0, 10.1);
    tl.SetZoom(-1);
    EXPECT_EQ(tl.GetZoom(), 2560);

    tl.SetZoom(50);
    EXPECT_EQ(tl.GetZoom(), 100);
    EXPECT_EQ(tl.GetScrollPosition(), 0);
    EXPECT_FALSE(tl.HorizontalBar()->isEnabled());
}

TEST_F(TimeLineTest, AnUnchangedZoomDoesNotRepaint)
{
    CTimeLine& tl = *m_timeLine;
    CPaintCounter counter(&tl);
    tl.SetZoom(150);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.m_paints, 0);
    counter.m_paints = 0;
    tl.SetZoom(150);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.m_paints, 0);
    tl.removeEventFilter(&counter);
}

TEST_F(TimeLineTest, TheSelectionIsBroughtIntoView)
{
    CTimeLine& tl = *m_timeLine;
    tl.SetZoom(1000);
    tl.SetSelection(50.0, 50.0);
    EXPECT_EQ(tl.TimeToPixel(50.0), 0);
    tl.SetFollowing(false);
    tl.SetSelection(1.0, 1.0);
    EXPECT_LT(tl.TimeToPixel(1.0), 0);
}

TEST_F(TimeLineTest, TenHoursAtTheLargestZoomScrollToTheLastMarker)
{
    // Sixty frames a second: 120 ruler ticks a second need far more than 32-bit pixels.
    Make(700, 36000.0, 120.0);
    CTimeLine& tl = *m_timeLine;
    tl.AddMarker(10.0);
    const int last = tl.AddMarker(35999.999);
    tl.SelectMarker(-1);
    tl.SetZoom(tl.GetMaxZoom());
    EXPECT_GT(qint64(tl.GetContentWidth()) * tl.GetZoom(), qint64(std::numeric_limits<int>::max()));
    tl.OnHScroll(SB_BOTTOM, 0);
    EXPECT_EQ(tl.GetScrollPosition(), tl.GetFullWidth() - tl.GetContentWidth());
    EXPECT_LE(tl.HorizontalBar()->maximum(), 32767);
    EXPECT_EQ(tl.HorizontalBar()->value(), tl.GetScrollPosition() / tl.HorizontalScrollState().unit);

    const int x = X(35999.999);
    ASSERT_GE(x, kContentLeft);
    ASSERT_LT(x, kContentLeft + tl.GetContentWidth());
    Press(&tl, QPoint(x, kStripY));
    EXPECT_EQ(m_owner.m_calls, QStringList({"down 0 0x32"}));
    EXPECT_EQ(tl.GetSelectedMarker(), last);
    Release(&tl, QPoint(x, kStripY));

    Press(&tl, QPoint(kContentLeft + tl.GetContentWidth() - 1, kLowerY));
    EXPECT_NEAR(m_owner.m_lastTime, 36000.0, 1.0 / 600); // a pixel is a tenth of a frame
    Release(&tl, QPoint(kContentLeft + tl.GetContentWidth() - 1, kLowerY));
    const QImage image = tl.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

TEST_F(TimeLineTest, TracksAndTheirPlaces)
{
    CTimeLine& tl = *m_timeLine;
    EXPECT_EQ(tl.MarkerTrack().Id(), 0);
    EXPECT_EQ(tl.ClipTrack().Id(), 1);
    CWinRect rect;
    ASSERT_TRUE(tl.GetTrackRect(0, &rect));
    EXPECT_EQ(rect, (CWinRect{1, 1, 682, 31}));
    ASSERT_TRUE(tl.GetTrackRect(1, &rect));
    EXPECT_EQ(rect, (CWinRect{1, 32, 682, 174}));
    EXPECT_FALSE(tl.GetTrackRect(7, &rect));
    EXPECT_EQ(tl.TrackAtPoint(10, 10), 0);
    EXPECT_EQ(tl.TrackAtPoint(10, 100), 1);
    EXPECT_EQ(tl.TrackAtPoint(10, 31), -1);
    EXPECT_EQ(tl.GetTrackArea(false).left, 95);
    // The two tracks (172 pixels) fit: the vertical bar has nothing to move.
    EXPECT_FALSE(tl.VerticalBar()->isEnabled());
}

// The whole control as the user sees it: two clips with thumbnails, cuts,
// markers, a selection and the zoom buttons. Saved for people to look at.
TEST_F(TimeLineTest, LooksLikeATimeline)
{
    Make(900, 0.0, 50.0);
    CTimeLine& tl = *m_timeLine;
    AddClip(40.0, QStringLiteral("holiday.avi"), Thumbnail(QColor(40, 90, 160)));
    AddClip(20.0, QStringLiteral("party.mpg"), Thumbnail(QColor(160, 60, 40)));
    for (QColor c : {QColor(Qt::darkGreen), QColor(Qt::darkBlue), QColor(Qt::darkGray)})
        tl.MarkerTrack().AddButton(std::make_unique<CTimeLineButton>(Square(c)), nullptr);
    tl.AddMarker(5.0);
    tl.AddMarker(25.0);
    tl.AddDeleteZone(12.0, 15.0);
    tl.AddDeleteZone(45.0, 48.0);
    tl.SetSelection(20.0, 30.0);
    Hover(&tl, QPoint(16, 15)); // the first zoom button, raised
    QCoreApplication::processEvents();

    const QImage image = tl.grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.save(ScreenshotPath(QStringLiteral("timeline.png")));

    const int cw = tl.GetContentWidth();
    EXPECT_EQ(cw, 786);
    // The selection's lines are red, the band between them lighter than the ruler.
    const int xs = kContentLeft + tl.TimeToPixel(20.0);
    EXPECT_EQ(image.pixelColor(xs, 20), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(xs, 101).red(), 255); // dotted through the clip track
    const int xm = kContentLeft + tl.TimeToPixel(5.0);
    EXPECT_EQ(image.pixelColor(xm, 2), QColor(255, 0, 0)); // the marker's mark (selected is the later one)
    // Cut marks: the selected (later) zone's outer triangle is darker.
    const int xc = kContentLeft + tl.TimeToPixel(45.0);
    EXPECT_EQ(image.pixelColor(xc, 2), QColor(192, 128, 64));
    EXPECT_EQ(image.pixelColor(xc + 1, 5), QColor(144, 80, 0));
    EXPECT_EQ(image.pixelColor(kContentLeft + tl.TimeToPixel(12.0) + 1, 5), QColor(192, 128, 64));
    // The ruler's labels stand at round times (5 or 10 s here, as wide as the
    // font's labels are); the tick at each reaches 10 pixels up from the
    // bottom row of the ruler, the one halfway 8.
    const double step = tl.MarkerTrack().RulerScale().labelSeconds;
    EXPECT_TRUE(step == 5.0 || step == 10.0) << step;
    const int labelTick = kContentLeft + tl.TimeToPixel(step);
    EXPECT_EQ(image.pixelColor(labelTick, 1 + 29), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(labelTick, 1 + 20), QColor(0, 0, 0));
    const int halfTick = kContentLeft + tl.TimeToPixel(step * 1.5);
    EXPECT_EQ(image.pixelColor(halfTick, 1 + 22), QColor(0, 0, 0));
    EXPECT_NE(image.pixelColor(halfTick, 1 + 20), QColor(0, 0, 0));
    // The hovered button's raised frame: light at its top left, dark at its bottom right.
    EXPECT_GT(image.pixelColor(4, 3).lightness(), image.pixelColor(29, 28).lightness());
    // The first clip's thumbnail sits at the left of its box; the second box
    // starts where the first ends on the edited axis, after its 3 s cut.
    EXPECT_EQ(image.pixelColor(kContentLeft + 6, 60), QColor(40, 90, 160));
    const int second = X(37.0);
    EXPECT_EQ(image.pixelColor(second + 6, 60), QColor(160, 60, 40));
    EXPECT_NE(image.pixelColor(second - 6, 60), QColor(160, 60, 40));
}

// Dark pixels in the ruler's label band over content columns [from, to).
int LabelInk(CTimeLine& tl, int from, int to)
{
    const QImage image = tl.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int x = kContentLeft + from; x < kContentLeft + to; ++x)
        for (int y = 9; y < 19; ++y)
            dark += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
    return dark;
}

// The start's and the end's labels show whole beside the header and inside
// the right edge while their ticks are in view; a label that would then meet
// one of them is left out rather than drawn over it.
TEST_F(TimeLineTest, TheStartsLabelNeverLiesOverTheNextOne)
{
    // Zoomed in and scrolled so that the start's label lies wholly left of the
    // view: labels stand at least their width plus 16 pixels apart, so the
    // first 8 pixels of the view hold no text.
    {
        CTimeLine& tl = *m_timeLine;
        tl.SetZoom(400);
        (void)tl.grab(); // paint once so the ruler picks its label step
        const double step = tl.MarkerTrack().RulerScale().labelSeconds;
        ASSERT_GT(step, 0.0);
        const int firstLabel = tl.TimeToPixel(step);
        tl.OnHScroll(SB_THUMBPOSITION, firstLabel / 2);
        ASSERT_EQ(tl.GetScrollPosition(), firstLabel / 2);
        EXPECT_EQ(LabelInk(tl, 0, 8), 0);
    }
    // Unscrolled, with the labels a second and their width plus 17 pixels
    // apart and the end on a whole second at the right edge: the start's
    // label reaches past the middle of its box, the end's left of its tick by
    // more than half its width, and the seconds next to them are not labelled.
    const int width = m_timeLine->MarkerTrack().LabelWidth(10.0);
    const int spacing = width + 17;
    const int seconds = 586 / spacing;
    Make(93 + 21 + seconds * spacing, seconds, 50.0);
    CTimeLine& tl = *m_timeLine;
    const int cw = tl.GetContentWidth();
    ASSERT_EQ(cw, seconds * spacing);
    (void)tl.grab();
    ASSERT_DOUBLE_EQ(tl.MarkerTrack().RulerScale().labelSeconds, 1.0);
    EXPECT_GT(LabelInk(tl, width / 2 + 1, width / 2 + 17), 0);
    EXPECT_EQ(LabelInk(tl, width + 1, spacing + width / 2 - 2), 0);
    EXPECT_GT(LabelInk(tl, cw - width / 2 - 16, cw - width / 2 - 1), 0);
    EXPECT_EQ(LabelInk(tl, cw - spacing - width / 2 + 2, cw - width - 1), 0);
}

TEST_F(TimeLineTest, TheWheelMovesTheTracksBelowOnlyWhenTheyDoNotFit)
{
    CTimeLine& tl = *m_timeLine;
    QWheelEvent towardUser(QPointF(300, 100), tl.mapToGlobal(QPointF(300, 100)), QPoint(), QPoint(0, -120),
                           Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&tl, &towardUser);
    EXPECT_EQ(tl.GetVerticalScrollPosition(), 0);

    // 150 pixels leave 131 for the 172 pixels of tracks.
    tl.resize(700, 150);
    ASSERT_TRUE(tl.VerticalBar()->isEnabled());
    EXPECT_EQ(tl.VerticalBar()->maximum(), 172 - 131);
    QCoreApplication::sendEvent(&tl, &towardUser);
    EXPECT_EQ(tl.GetVerticalScrollPosition(), 2);
    QWheelEvent awayFromUser(QPointF(300, 100), tl.mapToGlobal(QPointF(300, 100)), QPoint(), QPoint(0, 120),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&tl, &awayFromUser);
    QCoreApplication::sendEvent(&tl, &awayFromUser);
    EXPECT_EQ(tl.GetVerticalScrollPosition(), 0);
}

TEST_F(TimeLineTest, ResizingKeepsTheViewAtItsRelativePlace)
{
    // 600 pixels of content at zoom 200: 600 pixels to scroll.
    Make(714, 60.0, 50.0);
    CTimeLine& tl = *m_timeLine;
    tl.SetZoom(200);
    tl.OnHScroll(SB_THUMBPOSITION, 300);
    ASSERT_EQ(tl.GetScrollMaximum(), 600);
    // 300 pixels of content at zoom 200: 300 pixels to scroll.
    tl.resize(414, 220);
    EXPECT_EQ(tl.GetContentWidth(), 300);
    EXPECT_EQ(tl.GetScrollMaximum(), 300);
    EXPECT_EQ(tl.GetScrollPosition(), 150);
    EXPECT_EQ(tl.HorizontalBar()->value(), 150);
    EXPECT_EQ(tl.HorizontalBar()->geometry(), QRect(1, 220 - 17, 414 - 18, 16));
    EXPECT_EQ(tl.VerticalBar()->geometry(), QRect(414 - 17, 1, 16, 220 - 2));
}

// Clicks on the horizontal bar's arrows and groove move the view by 2 and 6
// pixels; its thumb dragged to the end shows the end, even when a step of the
// bar stands for several pixels.
TEST_F(TimeLineTest, TheHorizontalBarScrollsTheViewWhenClicked)
{
    CTimeLine& tl = *m_timeLine;
    QScrollBar* bar = tl.HorizontalBar();
    auto partAt = [bar](QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    };
    tl.SetZoom(250);
    ASSERT_EQ(tl.GetScrollMaximum(), 879);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partAt(QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(tl.GetScrollPosition(), 2);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partAt(QStyle::SC_ScrollBarAddPage).center());
    EXPECT_EQ(tl.GetScrollPosition(), 8);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, partAt(QStyle::SC_ScrollBarSubLine).center());
    EXPECT_EQ(tl.GetScrollPosition(), 6);
    EXPECT_EQ(bar->value(), 6);

    // 100000 pixels of full width: each step of the bar is 4 pixels.
    tl.SetZoom(100000 * 100 / tl.GetContentWidth());
    ASSERT_GT(tl.HorizontalScrollState().unit, 1);
    const QPoint thumb = partAt(QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, thumb);
    QTest::mouseMove(bar, thumb + QPoint(bar->width() / 2, 0));
    QTest::mouseMove(bar, QPoint(bar->width() + 40, thumb.y()));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() + 40, thumb.y()));
    EXPECT_EQ(tl.GetScrollPosition(), tl.GetScrollMaximum());
    EXPECT_EQ(tl.TimeToPixel(60.0), tl.GetContentWidth());
}

TEST_F(TimeLineTest, AttachTakesThePlaceholdersPlace)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* placeholder = new QFrame;
    placeholder->setObjectName(QStringLiteral("placeholder"));
    layout->addWidget(placeholder);
    dialog.show();
    CTimeLine* tl = new CTimeLine;
    EXPECT_FALSE(tl->Attach(nullptr));
    ASSERT_TRUE(tl->Attach(placeholder));
    EXPECT_EQ(tl->parentWidget(), &dialog);
    EXPECT_EQ(layout->indexOf(tl), 0);
    EXPECT_TRUE(placeholder->isHidden());
    EXPECT_TRUE(tl->isVisible());
}
