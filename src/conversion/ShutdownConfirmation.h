#pragma once

#include <QDialog>

class QProgressBar;
class QRadioButton;
struct CAppSettings;

// The choice of what a completed run does to the computer: shut down,
// suspend or hibernate. OK stores it at once.
class CSwitchOff : public QDialog {
    Q_OBJECT
public:
    explicit CSwitchOff(QWidget* parent = nullptr);
    // Sets the radio buttons from the settings.
    void OnInitDialog();
    void accept() override;
    QRadioButton* Radio(int id) const;

private:
    QRadioButton* m_switchOff = nullptr;
    QRadioButton* m_suspend = nullptr;
    QRadioButton* m_hibernate = nullptr;
};

// Counts 30 seconds down before the power action; Yes, or the end of the
// count, carries it out, No leaves the computer alone.
class CShutdownConfirmation : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSeconds = 30;

    explicit CShutdownConfirmation(QWidget* parent = nullptr);
    // Runs the dialog modally; IDOK or IDCANCEL.
    static int Run(QWidget* parent);

    // Starts the count; tests drive OnTimer themselves instead of the timer.
    void OnInitDialog(bool startTimer = true);
    void OnTimer();
    int Count() const { return m_count; }
    QProgressBar* Progress() const { return m_progress; }
    bool TimerRunning() const { return m_timerId != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;
    void done(int result) override;

private:
    void KillTimer();

    QProgressBar* m_progress = nullptr;
    int m_count = 0;
    int m_timerId = 0;
};

// Shut down when that is chosen, then suspend or hibernate; results are not examined.
void CarryOutPowerAction(const CAppSettings& settings);
