/*
 * Runs a progress dialog that engine work reports into through OnProgress. The widgets are built
 * lazily on first use, and the window stays hidden until a step below 100 arrives. Cancel, Esc and
 * the close button only set a flag. The next OnProgress call hands that flag back through its
 * out-parameter and resets the dialog. Reset hides the window and clears the bar and the flag, so
 * each run starts from zero.
 */
#include "conversion/OnFileOpen.h"

#include "framework/MessagePump.h"
#include "framework/ProductApp.h"

#include <QCloseEvent>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

COnFileOpen::COnFileOpen() : QDialog(nullptr)
{
    setObjectName(QStringLiteral("COnFileOpen"));
}

COnFileOpen::~COnFileOpen() = default;

void COnFileOpen::EnsureCreated()
{
    if (m_created)
        return;
    // Built once, on first use; SetParentWindow must therefore be called before the first call
    // that needs the dialog, because the parent and the centring are taken only here.
    m_created = true;
    if (m_parentWindow)
        setParent(m_parentWindow, windowFlags() | Qt::Dialog);
    setModal(false);
    setWindowTitle(CProductApp::GetString(20001));
    auto* grid = new QGridLayout(this);
    auto* label = new QLabel(CProductApp::GetString(21430), this);
    label->setObjectName(QStringLiteral("1242"));
    grid->addWidget(label, 0, 0, Qt::AlignTop);
    m_fileText = new QLabel(this);
    m_fileText->setObjectName(QStringLiteral("1096"));
    m_fileText->setWordWrap(true);
    m_fileText->setTextFormat(Qt::PlainText);
    // Two lines of height let a long wrapped path show without the dialog resizing.
    m_fileText->setMinimumHeight(2 * m_fileText->fontMetrics().height());
    m_fileText->setMinimumWidth(300);
    grid->addWidget(m_fileText, 0, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1094"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, 1, 0, 1, 2);
    m_cancelButton = new QPushButton(CProductApp::GetString(21431), this);
    m_cancelButton->setObjectName(QStringLiteral("1178"));
    grid->addWidget(m_cancelButton, 2, 1, Qt::AlignRight);
    connect(m_cancelButton, &QPushButton::clicked, this, &COnFileOpen::OnCancel);
    adjustSize();
    // Centred over its parent, or on the screen.
    const QRect area = m_parentWindow ? m_parentWindow->geometry()
                                      : (screen() ? screen()->availableGeometry() : QRect(0, 0, 800, 600));
    // Runs after adjustSize so rect() already holds the laid-out size of the dialog.
    move(area.center() - rect().center());
    hide();
}

void COnFileOpen::SetFileName(const QString& text)
{
    EnsureCreated();
    m_fileText->setText(text);
}

void COnFileOpen::Reset()
{
    EnsureCreated();
    m_cancel = false;
    const bool wasVisible = isVisible();
    hide();
    m_shown = false;
    m_progress->setValue(0);
    // While the window was showing, pending events are pumped so the hide takes effect before
    // control returns to the caller's long-running work.
    if (wasVisible) {
        PumpMessages();
        hide();
    }
}

void COnFileOpen::OnProgress(int percent, short* cancel)
{
    EnsureCreated();
    // A pending cancel is reported as -1 and the dialog is reset, so the flag is consumed once and
    // the next run starts uncancelled.
    if (m_cancel) {
        if (cancel)
            *cancel = -1;
        Reset();
        return;
    }
    if (cancel)
        *cancel = 0;
    // The bar gets a clamped value, so 130 shows 100 and -5 shows 0, but the unclamped percent
    // decides completion below.
    const int position = std::clamp(percent, 0, 100);
    if (m_progress->value() != position)
        m_progress->setValue(position);
    // Reaching 100 resets instead of showing, so work that reports 100 at its first step never
    // makes the window appear.
    if (percent >= 100) {
        Reset();
        return;
    }
    if (!m_shown) {
        // The title is picked by the phase added to a base string id; a phase outside the three
        // known ones keeps the previous title.
        if (m_phase >= kPhaseOpening && m_phase <= kPhaseFinalizing)
            setWindowTitle(CProductApp::GetString(static_cast<unsigned>(21025 + m_phase)));
        show();
        m_shown = true;
    }
    // Pumping lets a Cancel click reach OnCancel while the caller is busy in its own loop.
    PumpMessages();
}

void COnFileOpen::OnCancel() { m_cancel = true; }

void COnFileOpen::reject() { OnCancel(); }

void COnFileOpen::closeEvent(QCloseEvent* event)
{
    OnCancel();
    // Closing only requests a cancel; the window stays until the next progress step resets it.
    event->ignore();
}

// These getters give defaults before the widgets exist and do not create them.
int COnFileOpen::Position() const { return m_progress ? m_progress->value() : 0; }

QString COnFileOpen::FileText() const { return m_fileText ? m_fileText->text() : QString(); }
