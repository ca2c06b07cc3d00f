/*
 * Holds two dialogs and the power action they lead to. CSwitchOff shows the stored choice of
 * shutting down, suspending or hibernating as radio buttons. It writes the choice back to the
 * application's settings and saves them only when accepted. CShutdownConfirmation counts down with
 * a one-second timer and a progress bar, and accepts itself when the count runs out; Run turns its
 * outcome into IDOK or IDCANCEL. CarryOutPowerAction then reads the stored flags and asks the
 * power interface to act, logging any refusal.
 */
#include "conversion/ShutdownConfirmation.h"

#include "framework/AppSettings.h"
#include "framework/LogFile.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "platform/Power.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimerEvent>
#include <QVBoxLayout>

namespace {


} // namespace

CSwitchOff::CSwitchOff(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("303"));
    setWindowTitle(Text(23100));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(Text(23101), this);
    group->setObjectName(QStringLiteral("1247"));
    auto* groupLayout = new QVBoxLayout(group);
    m_switchOff = new QRadioButton(Text(23102), group);
    m_suspend = new QRadioButton(Text(23103), group);
    m_hibernate = new QRadioButton(Text(23104), group);
    m_switchOff->setObjectName(QStringLiteral("1187"));
    m_suspend->setObjectName(QStringLiteral("1188"));
    m_hibernate->setObjectName(QStringLiteral("1189"));
    groupLayout->addWidget(m_switchOff);
    groupLayout->addWidget(m_suspend);
    groupLayout->addWidget(m_hibernate);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Text(23105), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("1"));
    buttons->addButton(Text(23106), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // This is called last so that the radio buttons exist. Without an application instance, all of
    // them stay unchecked.
    OnInitDialog();
}

void CSwitchOff::OnInitDialog()
{
    CProductApp* app = CProductApp::Instance();
    if (!app)
        return;
    const CAppSettings& s = app->Settings();
    m_switchOff->setChecked(s.SwicthOff != 0);
    m_suspend->setChecked(s.Suspend != 0);
    m_hibernate->setChecked(s.Hybernate != 0);
}

QRadioButton* CSwitchOff::Radio(int id) const
{
    // Maps the numbers the buttons carry as object names back to the buttons; any other id gives
    // null.
    return id == 1187 ? m_switchOff : id == 1188 ? m_suspend : id == 1189 ? m_hibernate : nullptr;
}

void CSwitchOff::accept()
{
    if (CProductApp* app = CProductApp::Instance()) {
        CAppSettings& s = app->Settings();
        // Radio buttons sharing the group box are exclusive by default in Qt, so at most one flag
        // is stored as 1.
        s.SwicthOff = m_switchOff->isChecked() ? 1 : 0;
        s.Suspend = m_suspend->isChecked() ? 1 : 0;
        s.Hybernate = m_hibernate->isChecked() ? 1 : 0;
        app->SaveSettings();
    }
    // Without an application instance the dialog still closes, but nothing is stored.
    QDialog::accept();
}

CShutdownConfirmation::CShutdownConfirmation(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("304"));
    setWindowTitle(Text(23107));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(Text(23108), this);
    text->setObjectName(QStringLiteral("1248"));
    text->setWordWrap(true);
    setMinimumWidth(400);
    layout->addWidget(text);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("1189"));
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* yes = buttons->addButton(Text(23109), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("1"));
    yes->setDefault(true);
    buttons->addButton(Text(23110), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int CShutdownConfirmation::Run(QWidget* parent)
{
    CShutdownConfirmation dialog(parent);
    dialog.OnInitDialog();
    // Yes and the end of the count both accept. No, Escape or closing the window reject and give
    // IDCANCEL.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CShutdownConfirmation::OnInitDialog(bool startTimer)
{
    m_progress->setRange(0, kSeconds);
    m_progress->setValue(0);
    m_count = 0;
    raise();
    activateWindow();
    // Tests pass false and call OnTimer themselves, so the count works without a running event
    // loop.
    if (startTimer)
        m_timerId = QObject::startTimer(1000);
}

void CShutdownConfirmation::timerEvent(QTimerEvent*) { OnTimer(); }

void CShutdownConfirmation::OnTimer()
{
    ++m_count;
    // With kSeconds at 30, ticks 1 to 30 fill the bar, and the 31st tick, about 31 seconds after
    // the start, accepts the dialog.
    if (m_count <= kSeconds) {
        m_progress->setValue(m_count);
        return;
    }
    KillTimer();
    accept();
}

void CShutdownConfirmation::KillTimer()
{
    // Zeroing the id keeps TimerRunning accurate and makes a second call harmless, as done calls
    // this again after OnTimer has.
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
}

void CShutdownConfirmation::done(int result)
{
    // However the dialog ends, its timer stops, so no later tick can accept a dialog that is
    // already closed.
    KillTimer();
    QDialog::done(result);
}

void CarryOutPowerAction(const CAppSettings& settings)
{
    // Failures leave the computer running and are only logged.
    if (settings.SwicthOff != 0 && !Power().PowerOff())
        AppLog("power off: refused\n");
    // Power off is tried first and does not exclude the rest; suspend takes precedence over
    // hibernate when both are set.
    if (settings.Suspend != 0) {
        if (!Power().Suspend())
            AppLog("suspend: refused\n");
    } else if (settings.Hybernate != 0) {
        if (!Power().Hibernate())
            AppLog("hibernate: refused\n");
    }
}
