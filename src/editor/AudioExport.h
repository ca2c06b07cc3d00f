#pragma once

#include <QDialog>
#include <QString>

class COutputJob;
class CProfileManager;

// The audio export of an item, run modally; its result is not used. For now
// it exports nothing.
class CAudioExport : public QDialog {
    Q_OBJECT
public:
    explicit CAudioExport(QWidget* parent = nullptr);

    void SetOutputFileName(const QString& path) { m_outputFileName = path; }
    void SetOutputJob(COutputJob* job) { m_job = job; }
    void SetProfileManager(CProfileManager* manager) { m_profileManager = manager; }
    const QString& OutputFileName() const { return m_outputFileName; }

private:
    QString m_outputFileName;
    COutputJob* m_job = nullptr;
    CProfileManager* m_profileManager = nullptr;
};
