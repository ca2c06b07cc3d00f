/*
 * Builds and runs a fixed-size modal about box. The constructor creates the text area, two labels,
 * four buttons and two link labels, lays them out and connects each click to a handler.
 * OnInitDialog then fills in the texts and shows the credits, and only after that is the size
 * fixed. The links carry only "#", so each click reaches a handler that opens an address the
 * dialog builds itself. RunAboutBox runs the dialog unless a replacement runner was set through
 * SetAboutBoxRunner.
 */
#include "app/AboutDlg.h"

#include "app/TextResources.h"
#include "framework/BuildConfig.h"
#include "framework/ProductApp.h"
#include "framework/SupportReport.h"
#include "platform/UrlOpener.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Empty unless SetAboutBoxRunner stored one; while it is set, RunAboutBox returns what it returns
// and no dialog is built.
std::function<int(QWidget*)> s_runner;


QLabel* MakeLink(const QString& text, QWidget* parent)
{
    // The dialog opens the address itself, after checking it.
    auto* link = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    // Rich text with external links off: a click on "#" only raises linkActivated. The caption is
    // HTML-escaped, so "a&b" shows as written and not as markup.
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(false);
    // The keyboard flag lets a link take focus and be activated without the mouse.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setCursor(Qt::PointingHandCursor);
    return link;
}

QPushButton* MakeButton(unsigned textId, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(Text(textId), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Without auto-default, a button that takes focus does not become the default, so Enter stays
    // with Close.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CHelpDialog::CHelpDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CHelpDialog"));
    // A fixed frame with a close box only: minimised, the box would leave the
    // window it blocks with nothing on screen to answer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("1136"));
    m_text->setReadOnly(true);
    // The vertical bar is always shown, so the text width does not change whether the credits or
    // the licence overflow.
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("1135"));
    m_version->setAlignment(Qt::AlignCenter);
    m_copyright = new QLabel(this);
    m_copyright->setObjectName(QStringLiteral("1297"));
    m_copyright->setAlignment(Qt::AlignCenter);

    m_donate = MakeButton(kIdsAboutDonate, "1132", this);
    m_license = MakeButton(kIdsAboutLicense, "1133", this);
    m_credits = MakeButton(kIdsAboutCredits, "1134", this);
    m_close = MakeButton(kIdsAboutClose, "1130", this);
    m_close->setDefault(true);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* email = new QLabel(Text(kIdsAboutEmail), this);
    m_supportLink = MakeLink(QStringLiteral(PALLENDO_SUPPORT_ADDRESS), this);
    m_supportLink->setObjectName(QStringLiteral("1182"));
    m_siteLink = MakeLink(QStringLiteral(PALLENDO_SITE_NAME), this);
    m_siteLink->setObjectName(QStringLiteral("1183"));
    m_siteLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* buttons = new QHBoxLayout;
    // An equal stretch factor gives the four buttons equal widths.
    for (QPushButton* button : {m_donate, m_license, m_credits, m_close})
        buttons->addWidget(button, 1);
    auto* links = new QHBoxLayout;
    links->addWidget(email);
    links->addWidget(m_supportLink);
    // The stretch pushes the site link to the right edge.
    links->addStretch(1);
    links->addWidget(m_siteLink);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_version);
    layout->addWidget(m_copyright);
    layout->addLayout(buttons);
    layout->addWidget(line);
    layout->addLayout(links);

    connect(m_donate, &QPushButton::clicked, this, &CHelpDialog::OnDonate);
    connect(m_license, &QPushButton::clicked, this, &CHelpDialog::OnLicense);
    connect(m_credits, &QPushButton::clicked, this, &CHelpDialog::OnCredits);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_supportLink, &QLabel::linkActivated, this, &CHelpDialog::OnSupportLink);
    connect(m_siteLink, &QLabel::linkActivated, this, &CHelpDialog::OnSiteLink);

    // Runs before setFixedSize, so the size hint already counts the filled-in texts: 460x300
    // unless the content needs more.
    OnInitDialog();
    setFixedSize(QSize(460, 300).expandedTo(minimumSizeHint()));
}

QString CHelpDialog::SiteAddress(const QString& partner)
{
    // Example: partner "a b&c" becomes "?Partner=a%20b%26c", so the "&" cannot start a second
    // parameter.
    QString address = QStringLiteral("http://") + QStringLiteral(PALLENDO_SITE_NAME);
    if (!partner.isEmpty()) {
        // The partner id comes from a settings file: encoded, it stays one value.
        address += QStringLiteral("?Partner=") + QString::fromLatin1(QUrl::toPercentEncoding(partner));
    }
    return address;
}

void CHelpDialog::OnInitDialog()
{
    m_version->setText(Text(kIdsAboutVersion) + QLatin1Char(' ') +
                       QStringLiteral(PALLENDO_VERSION_TEXT).replace(QLatin1Char(','), QLatin1Char('.')));
    m_copyright->setText(Text(kIdsAboutCopyright));

    m_supportLink->setToolTip(Text(kIdsAboutSupportTip));
    // An empty stored partner gives the bare address. Keeping it here means the tooltip and
    // OnSiteLink use the same string.
    m_siteAddress = SiteAddress(AppSetting(&CAppSettings::Partner, QString()));
    m_siteLink->setToolTip(m_siteAddress);

    QFont bold = m_donate->font();
    bold.setBold(true);
    m_donate->setFont(bold);

    // The caption text's "<->" is replaced with the product title.
    setWindowTitle(Text(kIdsAboutCaption).replace(QStringLiteral("<->"), QStringLiteral(PALLENDO_PRODUCT_TITLE)));
    OnCredits();
}

void CHelpDialog::OnDonate()
{
    // The address comes from the settings: only a web page is ever opened.
    const QUrl url(AppSetting(&CAppSettings::BuyLink, QString()), QUrl::StrictMode);
    // A string that fails strict parsing gives an empty scheme, so nothing opens. Comparing in
    // lower case also accepts "HTTPS".
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        OpenUrl(url);
}

void CHelpDialog::OnLicense() { ShowTextResource(kTextLicense); }

void CHelpDialog::OnCredits() { ShowTextResource(kTextCredits); }

void CHelpDialog::ShowTextResource(unsigned id)
{
    // Replaces the whole content; the resource bytes are read as UTF-8.
    m_text->setPlainText(QString::fromUtf8(LoadTextResource(id)));
}

void CHelpDialog::OnSupportLink() { OpenUrl(QUrl(BuildSupportMailto(kReasonCustomerRequest), QUrl::StrictMode)); }

// Uses the address OnInitDialog computed, partner included.
void CHelpDialog::OnSiteLink() { OpenUrl(QUrl(m_siteAddress, QUrl::StrictMode)); }

int RunAboutBox(QWidget* parent)
{
    if (s_runner)
        return s_runner(parent);
    CHelpDialog dialog(parent);
    // Close is connected to accept, so it returns QDialog::Accepted; the close box returns
    // Rejected.
    return dialog.exec();
}

void SetAboutBoxRunner(std::function<int(QWidget*)> runner) { s_runner = std::move(runner); }
