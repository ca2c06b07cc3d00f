/*
 * Builds the program's message box on QMessageBox, or passes the request to an installed hook.
 * ShowMessageBox fills a request, and ShowTaskDialog first signals the request's widget, then asks
 * the hook or RunTaskDialog. RunTaskDialog sets plain texts, the icon, the caller's buttons and
 * then the common ones. It adds the check box and the support footer, runs the box and maps the
 * button clicked back to its id. Esc or the close box in CTaskDialog always yields IDCANCEL.
 */
#include "framework/MessageBox.h"

#include "framework/BuildConfig.h"
#include "framework/ProductApp.h"
#include "framework/SupportReport.h"
#include "platform/UrlOpener.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace {

MessageBoxHook s_messageBoxHook;

// Ties a flag bit to the Qt button it adds and the id it answers with.
struct CommonButton {
    unsigned flag;
    QMessageBox::StandardButton button;
    int id;
};

// The order in which the common buttons stand.
const CommonButton kCommonButtons[] = {
    {kMbOk, QMessageBox::Ok, IDOK},          {kMbYes, QMessageBox::Yes, IDYES},
    {kMbNo, QMessageBox::No, IDNO},          {kMbRetry, QMessageBox::Retry, IDRETRY},
    {kMbCancel, QMessageBox::Cancel, IDCANCEL}, {kMbClose, QMessageBox::Close, IDCLOSE},
};

// Qt places buttons by role. Caller ids outside this list, such as a custom 100, take AcceptRole.
QMessageBox::ButtonRole RoleOf(int id)
{
    switch (id) {
    case IDOK:
    case IDYES: return QMessageBox::YesRole;
    case IDNO: return QMessageBox::NoRole;
    case IDCANCEL:
    case IDCLOSE: return QMessageBox::RejectRole;
    default: return QMessageBox::AcceptRole;
    }
}

// A message box that Esc and the close box always end with IDCANCEL, and that
// carries the support footer under its buttons.
class CTaskDialog final : public QMessageBox {
public:
    explicit CTaskDialog(QWidget* parent) : QMessageBox(parent) {}

    void SetFooter(QWidget* footer)
    {
        m_footer = footer;
        PlaceFooter();
    }
    bool Cancelled() const { return m_cancelled; }

protected:
    // Esc rejects at once and marks the box cancelled, so QMessageBox never clicks its escape
    // button and the answer stays IDCANCEL.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            m_cancelled = true;
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        m_cancelled = true;
        QDialog::closeEvent(event);
    }

    void changeEvent(QEvent* event) override
    {
        // A style change rebuilds the box's layout, which drops widgets it does not know.
        QMessageBox::changeEvent(event);
        PlaceFooter();
    }

    void showEvent(QShowEvent* event) override
    {
        PlaceFooter();
        QMessageBox::showEvent(event);
    }

private:
    // Puts the footer on a new bottom row spanning every column. It does nothing while the footer
    // is already in the grid, so repeated calls from show and style events are harmless.
    void PlaceFooter()
    {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!m_footer || !grid || grid->indexOf(m_footer) >= 0)
            return;
        grid->addWidget(m_footer, grid->rowCount(), 0, 1, grid->columnCount());
    }

    QWidget* m_footer = nullptr;
    bool m_cancelled = false;
};

// Links are not opened by the label itself; each activated link goes through OpenLink.
QWidget* MakeFooter(QWidget* parent)
{
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("footer"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(footer);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    auto* label = new QLabel(SupportFooterText(), footer);
    label->setObjectName(QStringLiteral("footerLink"));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString& link) { OpenLink(link); });
    column->addWidget(label);
    return footer;
}

void SetMainIcon(QMessageBox& box, unsigned flags)
{
    // The icon sits in the high byte, so only the masked value is matched; any other value keeps
    // the box without an icon.
    switch (flags & kMbIconMask) {
    case kMbIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    case kMbIconShield: {
        QIcon icon = box.style()->standardIcon(QStyle::SP_VistaShield, nullptr, &box);
        // When the style has no shield, a theme icon is tried; with neither, no icon is set.
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("security-high"));
        if (!icon.isNull()) {
            const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
            box.setIconPixmap(icon.pixmap(size, size));
        }
        break;
    }
    default: break;
    }
}

// Texts often carry file names and other outside text: they are shown as
// they are, never read as markup, so nothing in them can become a link.
void SetPlainTexts(QMessageBox& box, const MessageBoxRequest& request)
{
    box.setTextFormat(Qt::PlainText);
    // Without an instruction the content becomes the main text and stays in the normal font.
    if (request.instruction.isEmpty()) {
        box.setText(request.content);
        return;
    }
    box.setText(request.instruction);
    // This reaches Qt's internal label by its object name; if that label is not found, the
    // instruction simply stays unbolded.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = label->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
        label->setFont(font);
    }
    if (request.content.isEmpty())
        return;
    box.setInformativeText(request.content);
    // The informative label is set to plain text on its own, apart from the box's text format.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

MessageBoxAnswer RunTaskDialog(const MessageBoxRequest& request)
{
    CTaskDialog box(request.parent);
    if (!request.title.isEmpty())
        box.setWindowTitle(request.title);
    SetPlainTexts(box, request);
    SetMainIcon(box, request.flags);

    // Maps each added button to its id: the caller's buttons first, then the common ones in table
    // order.
    QHash<QAbstractButton*, int> ids;
    for (const MessageBoxButton& button : request.buttons)
        ids.insert(box.addButton(button.text, RoleOf(button.id)), button.id);
    for (const CommonButton& common : kCommonButtons) {
        if (request.flags & common.flag)
            ids.insert(box.addButton(common.button), common.id);
    }
    // A request with no buttons at all still gets an OK button answering IDOK.
    if (ids.isEmpty())
        ids.insert(box.addButton(QMessageBox::Ok), IDOK);

    QCheckBox* verification = nullptr;
    if (!request.verificationText.isEmpty()) {
        verification = new QCheckBox(request.verificationText);
        verification->setChecked(request.verificationChecked);
        // The box takes ownership of the check box, so it is read below while the box still lives.
        box.setCheckBox(verification);
    }
    // Last, because the box lays itself out anew on each of the calls above.
    box.SetFooter(MakeFooter(&box));

    box.exec();

    MessageBoxAnswer answer;
    answer.verificationChecked = verification && verification->isChecked();
    // A cancelled box keeps IDCANCEL, and so does a clicked button that is not in the map.
    if (!box.Cancelled())
        answer.button = ids.value(box.clickedButton(), IDCANCEL);
    return answer;
}

} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    MessageBoxHook previous = std::move(s_messageBoxHook);
    s_messageBoxHook = std::move(hook);
    return previous;
}

CMessageBoxNotifier& CMessageBoxNotifier::Instance()
{
    // A function-local static, made on first use and shared by every caller.
    static CMessageBoxNotifier notifier;
    return notifier;
}

MessageBoxAnswer ShowTaskDialog(const MessageBoxRequest& request)
{
    // The signal goes out before a hook answers too, so tests see the same notice a real dialog
    // gives.
    emit CMessageBoxNotifier::Instance().aboutToShow(request.parent);
    if (s_messageBoxHook)
        return s_messageBoxHook(request);
    return RunTaskDialog(request);
}

int ShowMessageBox(const QString& instruction, const QString& content, const QString& title, unsigned flags,
                   QWidget* parent)
{
    MessageBoxRequest request;
    request.instruction = instruction;
    request.content = content;
    request.title = title;
    request.flags = flags;
    request.parent = parent;
    return ShowTaskDialog(request).button;
}

QString SupportFooterText()
{
    // Both the footer text and the address are HTML-escaped before going into the rich text.
    const QString address = QStringLiteral(PALLENDO_SUPPORT_ADDRESS);
    return CProductApp::GetString(kIdsSupportFooter).toHtmlEscaped() + QStringLiteral("<a href=\"") +
           address.toHtmlEscaped() + QStringLiteral("\">") + address.toHtmlEscaped() + QStringLiteral("</a>");
}

bool OpenLink(const QString& address)
{
    // The support address, in any letter case, opens a mailto built with the customer-request
    // report; any other link is parsed strictly and opened as it is.
    if (address.compare(QStringLiteral(PALLENDO_SUPPORT_ADDRESS), Qt::CaseInsensitive) == 0)
        return OpenUrl(QUrl(BuildSupportMailto(kReasonCustomerRequest), QUrl::StrictMode));
    return OpenUrl(QUrl(address, QUrl::StrictMode));
}
