#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// String ids of the about box.
constexpr unsigned kIdsAboutCaption = 14001;
constexpr unsigned kIdsAboutVersion = 14002;
constexpr unsigned kIdsAboutDonate = 14003;
constexpr unsigned kIdsAboutLicense = 14004;
constexpr unsigned kIdsAboutCredits = 14005;
constexpr unsigned kIdsAboutClose = 14006;
constexpr unsigned kIdsAboutEmail = 14007;
constexpr unsigned kIdsAboutSupportTip = 14008;
constexpr unsigned kIdsAboutCopyright = 14009;

// The about box: version, copyright, credits or licence, Donate, and links to
// support and to the maker's site. Run modally; nothing survives it.
class CHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit CHelpDialog(QWidget* parent = nullptr);

    // The maker's site with the partner id when there is one.
    static QString SiteAddress(const QString& partner);

    void OnDonate();
    void OnLicense();
    void OnCredits();
    void OnSupportLink();
    void OnSiteLink();

    const QString& SiteLinkAddress() const { return m_siteAddress; }

private:
    void OnInitDialog();
    void ShowTextResource(unsigned id);

    QPlainTextEdit* m_text = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
    QPushButton* m_donate = nullptr;
    QPushButton* m_license = nullptr;
    QPushButton* m_credits = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_supportLink = nullptr;
    QLabel* m_siteLink = nullptr;
    QString m_siteAddress;
};

// Opens the about box modally over parent. Tests replace the run so that
// nothing blocks; nullptr restores it.
int RunAboutBox(QWidget* parent);
void SetAboutBoxRunner(std::function<int(QWidget*)> runner);
