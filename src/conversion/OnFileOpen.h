#pragma once

#include "conversion/ProgressEventSink.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

// The modeless progress window of long engine work on the converter page
// (opening, indexing, finishing). Its window is made hidden on first use and
// shows itself at the first progress step below 100.
class COnFileOpen : public QDialog, public IProgressCallback {
    Q_OBJECT
public:
    enum Phase { kPhaseOpening = 0, kPhaseCreating = 1, kPhaseFinalizing = 2 };

    COnFileOpen();
    ~COnFileOpen() override;

    void SetParentWindow(QWidget* parent) { m_parentWindow = parent; }
    void SetPhase(int phase) { m_phase = phase; }
    int Phase() const { return m_phase; }

    void SetFileName(const QString& text);
    void Reset();
    void OnProgress(int percent, short* cancel) override;

    // The Cancel button and Esc: the next progress step passes the cancel on.
    void OnCancel();
    bool IsCancelled() const { return m_cancel; }
    bool IsShown() const { return m_shown; }
    int Position() const;
    QString FileText() const;
    QPushButton* CancelButton() const { return m_cancelButton; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void EnsureCreated();

    QPointer<QWidget> m_parentWindow;
    bool m_created = false;
    bool m_shown = false;
    int m_phase = kPhaseOpening;
    bool m_cancel = false;
    QProgressBar* m_progress = nullptr;
    QLabel* m_fileText = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
