#include "app/MainDlg.h"

#include "controls/RibbonBar.h"
#include "conversion/ConverterPage.h"
#include "framework/BuildConfig.h"
#include "framework/DialogUnits.h"
#include "framework/ProductApp.h"
#include "framework/RegistryKey.h"
#include "web/Downloader.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPlacementKey = QStringLiteral(PALLENDO_PRODUCT_KEY "\\CMainDlg");
const QString kPlacementValue = QStringLiteral("WindowPlacement");

// The window's own size before anything is restored, in dialog units.
constexpr QSize kTemplateUnits{524, 323};

// The screen's work area; one the window manager has not set yet, or set
// empty while it starts, is the whole screen.
QRect WorkArea(const QScreen& screen)
{
    return screen.availableGeometry().isEmpty() ? screen.geometry() : screen.availableGeometry();
}

// The placement record with the size a maximised window is restored to put
// in place of the one it holds; the record as it is when it is not one of Qt's.
QByteArray WithRestoredSize(const QByteArray& placement, QSize size)
{
    constexpr quint32 kMagic = 0x1D9D0CB;
    QDataStream in(placement);
    in.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    in >> magic >> major >> minor >> frame >> normal;
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return placement;
    normal.setSize(size);
    QByteArray patched = placement;
    // ReadWrite: a write-only stream would empty the record first.
    QDataStream out(&patched, QIODevice::ReadWrite);
    out.setVersion(QDataStream::Qt_4_0);
    out.device()->seek(sizeof(magic) + sizeof(major) + sizeof(minor) + 4 * sizeof(qint32));
    out << normal;
    return patched;
}

} // namespace

// ---------------------------------------------------------------- the window's parts

// The "Standard" toolbar docks on any side of the pages or floats: a
// main-window host holds it around the page rectangle, docked at the top at
// every start.
void CMainDlg::BuildPageArea(QVBoxLayout* layout)
{
    m_toolbarHost = new QMainWindow(this);
    // A main window is a window of its own unless told otherwise.
    m_toolbarHost->setWindowFlags(Qt::Widget);
    m_toolbarHost->setObjectName(QStringLiteral("ToolbarHost"));
    // No menu of the host's own that would hide the toolbar with no way back.
    m_toolbarHost->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbarHost->addToolBar(Qt::TopToolBarArea, m_parts.toolbar);
    m_pageHost = new QWidget(m_toolbarHost);
    m_pageHost->setObjectName(QStringLiteral("PageRect"));
    m_toolbarHost->setCentralWidget(m_pageHost);
    m_pageHost->installEventFilter(this);
    m_toolbarHost->installEventFilter(this);
    layout->addWidget(m_parts.ribbon);
    layout->addWidget(m_toolbarHost, 1);
    layout->addWidget(m_statusBar);
}

void CMainDlg::FitPagesMinimum()
{
    if (!m_pageHost)
        return;
    // The window never gets smaller than its pages can be laid out in.
    QSize minimum = m_converterPage ? m_converterPage->minimumSize() : QSize();
    if (m_downloader)
        minimum = minimum.expandedTo(m_downloader->minimumSize());
    m_pageHost->setMinimumSize(minimum);
    // The toolbar host passes the new minimum on at once, not at its next layout.
    if (m_toolbarHost && m_toolbarHost->layout()) {
        m_toolbarHost->layout()->invalidate();
        m_toolbarHost->layout()->activate();
    }
    if (layout())
        layout()->activate();
}

QRect CMainDlg::PageRect() const
{
    // The pages are the window's children; the rectangle is the toolbar host's.
    return m_pageHost ? QRect(m_pageHost->mapTo(this, QPoint(0, 0)), m_pageHost->size()) : rect();
}

void CMainDlg::LayOutPages()
{
    if (!IsReady())
        return;
    const QRect pages = PageRect();
    m_converterPage->setGeometry(pages);
    m_downloader->setGeometry(pages);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_pageHost || watched == m_toolbarHost) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        LayOutPages();
    return QDialog::eventFilter(watched, event);
}

void CMainDlg::ResizeForInfoPanel(bool shown)
{
    if (!m_converterPage)
        return;
    const int h = m_converterPage->InfoPanelHeight();
    const int delta = shown ? h : -h;
    // Maximised, the window keeps the screen and the pages share it out; the
    // panel counts in the size the window is restored to. A resize here
    // would take the window out of its maximised state, and past the screen.
    if (isMaximized() || isFullScreen()) {
        FitPagesMinimum();
        if (!m_restoredSize.isValid())
            m_restoredSize = normalGeometry().size();
        m_restoredSize.rheight() += delta;
        return;
    }
    // Taken before the new minimum, which may already grow the window.
    const int height = this->height() + delta;
    FitPagesMinimum();
    if (maximumHeight() < QWIDGETSIZE_MAX)
        setMaximumHeight(std::max(0, maximumHeight() + delta));
    resize(width(), std::max(minimumHeight(), height));
}

// ---------------------------------------------------------------- size and placement

void CMainDlg::CentreOnScreen()
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = WorkArea(*screen);
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    // A window larger than the screen (its controls need more than a small
    // screen has) keeps its title bar and its left side, with the File
    // button, on the screen rather than centred off both edges.
    frame.moveLeft(std::max(frame.left(), area.left()));
    frame.moveTop(std::max(frame.top(), area.top()));
    move(frame.topLeft());
}

QSize CMainDlg::FirstSize(QSize screen, QSize current, bool& hideInfo)
{
    hideInfo = false;
    int width = current.width();
    if (screen.width() > 960)
        width = 960;
    else if (screen.width() > 800)
        width = screen.width() - 40;
    int height = current.height();
    if (screen.height() >= 900) {
    } else if (screen.height() >= 800) {
        height = 760;
    } else if (screen.height() >= 700) {
        height = 730;
    } else {
        height = 650;
        hideInfo = true;
    }
    return {width, height};
}

void CMainDlg::RestorePlacement()
{
    CRegistryKey key;
    QByteArray placement;
    const bool saved = key.Open(RegistryRoot::CurrentUser, kPlacementKey, RegistryAccess::Read) &&
                       key.QueryBinaryValue(kPlacementValue, placement) && !placement.isEmpty() &&
                       restoreGeometry(placement);
    if (!saved) {
        // From the window's own size, not from what its layout happened to
        // grow it to; the layout's minimum still keeps every control whole.
        bool hideInfo = false;
        // A screen whose size the window system has not told yet reads as
        // empty: the window keeps its own size and its information panel.
        const QSize screen = ScreenSize();
        QSize first = screen.isEmpty() ? TemplateSize() : FirstSize(screen, TemplateSize(), hideInfo);
        // Never past the screen: in our fonts the window's own width is more
        // than a small screen has, and its right side would be out of reach.
        const QSize room = RoomOnScreen();
        if (!room.isEmpty())
            first = first.boundedTo(room);
        resize(first);
        if (hideInfo && m_app)
            m_app->Settings().ShowInfo = 0;
        return;
    }
    if (m_app && m_app->Settings().MinimizedRibbon)
        m_parts.ribbon->SetMinimized(true);
}

QSize CMainDlg::TemplateSize() const { return DialogUnitsToPixels(kTemplateUnits, font()); }

QSize CMainDlg::ScreenSize() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : TemplateSize();
}

void CMainDlg::FitOnScreen()
{
    const QSize room = RoomOnScreen();
    // Room not known yet: nothing to fit to, and no reason to give up the
    // information panel.
    if (room.isEmpty()) {
        resize(size().expandedTo(minimumSize()));
        return;
    }
    // A placement saved on a bigger screen: as at a first start on a small
    // screen, the information panel gives up its room when the window
    // cannot be that tall here, so that nothing lies below the screen.
    if (!m_converterPage->IsInfoPanelHidden() && minimumHeight() > room.height()) {
        if (m_app)
            m_app->Settings().ShowInfo = 0;
        m_converterPage->SetInfoPanelHidden(true);
    }
    resize(size().boundedTo(room).expandedTo(minimumSize()));
}

QSize CMainDlg::RoomOnScreen() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // An empty screen is not known yet.
    const QSize room = WorkArea(*screen).size();
    if (room.isEmpty())
        return {};
    return room - (frameGeometry().size() - size());
}

void CMainDlg::SavePlacement()
{
    QByteArray placement = saveGeometry();
    if (m_restoredSize.isValid() && (isMaximized() || isFullScreen()))
        placement = WithRestoredSize(placement, RestoredSize());
    CRegistryKey key;
    if (key.Create(RegistryRoot::CurrentUser, kPlacementKey, RegistryAccess::Write))
        key.SetBinaryValue(kPlacementValue, placement);
}

QSize CMainDlg::RestoredSize() const
{
    // The window system may have handed back the maximised size as the one
    // to restore: never more than the screen has room for.
    QSize size = m_restoredSize;
    const QSize room = RoomOnScreen();
    if (!room.isEmpty())
        size = size.boundedTo(room);
    return size.expandedTo(minimumSize());
}

void CMainDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !m_restoredSize.isValid() || isMaximized() ||
        isFullScreen() || isMinimized())
        return;
    // Back from maximised: the window takes the size the panel left it,
    // once the window system has put back the one it kept; maximised again
    // by then, it keeps the size for its next restore.
    QTimer::singleShot(0, this, [this] {
        if (!m_restoredSize.isValid() || isMaximized() || isFullScreen() || isMinimized())
            return;
        resize(RestoredSize());
        m_restoredSize = QSize();
    });
}
