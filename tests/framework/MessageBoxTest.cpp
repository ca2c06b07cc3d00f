/*
 * Tests ShowMessageBox, ShowTaskDialog and OpenLink against a real QMessageBox running its modal
 * loop, or against CFakeMessageBox, which answers without a window. WhenBoxShows is armed before
 * each call. Its action reads the box's buttons, icon, texts and footer, then clicks, presses
 * Escape or closes the box, and the test checks the id returned. The flags of each case decide the
 * buttons and icon shown. Footer links reach CFakeUrlOpener instead of a browser or mail program.
 */
#include "framework/BuildConfig.h"
#include "framework/MessageBox.h"
#include "framework/ProductApp.h"
#include "support/FakeMessageBox.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs action on the box once it is up; the box runs the real modal loop.
void WhenBoxShows(std::function<void(QMessageBox*)> action)
{
    // Polls every 5 ms, as in the file dialog tests. It stops and deletes itself before running
    // the action, so the action runs once.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, action] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(box);
    });
    poll->start();
}

QAbstractButton* ButtonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons()) {
        // Button texts can carry '&' for a keyboard mnemonic. Removing it lets tests compare plain
        // words.
        if (button->text().remove(QLatin1Char('&')) == text)
            return button;
    }
    return nullptr;
}

QStringList ButtonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts << button->text().remove(QLatin1Char('&'));
    // Sorted so the comparison ignores the order in which the style lays the buttons out.
    texts.sort();
    return texts;
}

// Pictures of the boxes for a look by eye, when PALLENDO_GRAB_DIR names a folder.
void SaveGrab(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("PALLENDO_GRAB_DIR");
    // Nothing is saved when the variable is unset or empty.
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
}

void PressEscape(QMessageBox* box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the focused child when there is one, as a real key press would, and the box
    // must still treat it as Escape.
    QApplication::sendEvent(box->focusWidget() ? box->focusWidget() : box, &press);
}

} // namespace

TEST(MessageBox, EveryButtonAnswersWithItsId)
{
    // Each case pairs a flags value with the icon and the buttons, by text and id, that the box
    // must show.
    struct Case { unsigned flags; QMessageBox::Icon icon; QList<QPair<const char*, int>> buttons; };
    const Case cases[] = {
        {0x201, QMessageBox::Critical, {{"OK", IDOK}}},
        {0x306, QMessageBox::Information, {{"Yes", IDYES}, {"No", IDNO}}},
        {0x30E, QMessageBox::Information, {{"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}}},
        {0x118, QMessageBox::Warning, {{"Retry", IDRETRY}, {"Cancel", IDCANCEL}}},
        {0x020, QMessageBox::NoIcon, {{"Close", IDCLOSE}}},
        {0x000, QMessageBox::NoIcon, {{"OK", IDOK}}}, // a box without buttons still has one
        {0x13F, QMessageBox::Warning,
         {{"OK", IDOK}, {"Yes", IDYES}, {"No", IDNO}, {"Cancel", IDCANCEL}, {"Retry", IDRETRY}, {"Close", IDCLOSE}}},
    };
    for (const Case& c : cases) {
        QStringList expectedTexts;
        for (const auto& [text, id] : c.buttons)
            expectedTexts << QLatin1String(text);
        expectedTexts.sort();
        // Every button of every case gets its own showing, so each id is checked by clicking it.
        for (const auto& [text, id] : c.buttons) {
            SCOPED_TRACE(QString::number(c.flags, 16).toStdString() + " " + text);
            QStringList shownTexts;
            QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
            // The init-capture copies the text, because a structured binding cannot be named in a
            // capture list before C++20.
            WhenBoxShows([&, text = QLatin1String(text)](QMessageBox* box) {
                shownTexts = ButtonTexts(box);
                shownIcon = box->icon();
                QAbstractButton* button = ButtonWithText(box, text);
                // If the button is missing, rejecting ends the modal loop, so the test fails on
                // the id instead of hanging.
                button ? button->click() : box->reject();
            });
            EXPECT_EQ(ShowMessageBox(QString(), QStringLiteral("content"), QStringLiteral("Title"), c.flags), id);
            EXPECT_EQ(shownTexts, expectedTexts);
            EXPECT_EQ(shownIcon, c.icon);
        }
    }
}

TEST(MessageBox, EscapeAndCloseBoxCancelEvenWithoutCancelButton)
{
    // By the table above, 0x201 has only OK and 0x306 only Yes and No. Escape and closing the
    // window must still give IDCANCEL for them.
    for (unsigned flags : {0x306u, 0x201u, 0x30Eu}) {
        SCOPED_TRACE(flags);
        WhenBoxShows(PressEscape);
        EXPECT_EQ(ShowMessageBox(QString(), QStringLiteral("Stop?"), QString(), flags), IDCANCEL);
        WhenBoxShows([](QMessageBox* box) { box->close(); });
        EXPECT_EQ(ShowMessageBox(QString(), QStringLiteral("Stop?"), QString(), flags), IDCANCEL);
    }
}

TEST(MessageBox, ShowsTextsPlainAndTheSupportFooter)
{
    CFakeUrlOpener opener;
    // The content holds a newline and an HTML link. It must come back unchanged in a label set to
    // plain text, so the markup shows as text.
    const QString content = QStringLiteral("Error during opening file!\n<a href=\"file:///etc/passwd\">clip</a>.avi");
    QString title;
    QString instruction;
    QString shownContent;
    Qt::TextFormat contentFormat = Qt::RichText;
    QString footer;
    WhenBoxShows([&](QMessageBox* box) {
        title = box->windowTitle();
        instruction = box->text();
        shownContent = box->informativeText();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            contentFormat = label->textFormat();
        auto* link = box->findChild<QLabel*>(QStringLiteral("footerLink"));
        if (!link) {
            ADD_FAILURE() << "no footer";
            box->reject();
            return;
        }
        EXPECT_TRUE(link->isVisible());
        footer = link->text();
        SaveGrab(box, "messagebox");
        // Emits linkActivated as a click on the link would. CFakeUrlOpener records the URL that
        // results.
        emit link->linkActivated(QStringLiteral(PALLENDO_SUPPORT_ADDRESS));
        box->buttons().first()->click();
    });
    ShowMessageBox(QStringLiteral("Main instruction"), content, QStringLiteral("Error"), 0x201);

    EXPECT_EQ(title, QStringLiteral("Error"));
    EXPECT_EQ(instruction, QStringLiteral("Main instruction"));
    EXPECT_EQ(shownContent, content);
    EXPECT_EQ(contentFormat, Qt::PlainText);
    EXPECT_EQ(footer, SupportFooterText());
    // The footer begins with the string table's footer text.
    EXPECT_TRUE(footer.startsWith(CProductApp::GetString(kIdsSupportFooter)));
    // The link opens a support letter with the report, not a bare mail.
    ASSERT_EQ(opener.m_opened.size(), 1);
    const QUrl mail = opener.m_opened.first();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral(PALLENDO_SUPPORT_ADDRESS));
    // The body is fully decoded before the reason line is looked for.
    EXPECT_TRUE(QUrlQuery(mail).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).contains(
        QStringLiteral("Reason: customer request")));
}

TEST(MessageBox, OpenLinkOpensOnlyWebAndMailAddresses)
{
    CFakeUrlOpener opener;
    // An upper-cased mail address still opens, and its URL gains a subject. File URLs and bare
    // paths are refused and never reach the opener, so two URLs are recorded.
    EXPECT_TRUE(OpenLink(QStringLiteral(PALLENDO_SUPPORT_ADDRESS).toUpper()));
    EXPECT_TRUE(OpenLink(QStringLiteral("https://www.orvomedia.example/faq")));
    EXPECT_FALSE(OpenLink(QStringLiteral("file:///usr/bin/xterm")));
    EXPECT_FALSE(OpenLink(QStringLiteral("/usr/bin/xterm")));
    ASSERT_EQ(opener.m_opened.size(), 2);
    EXPECT_TRUE(opener.m_opened[0].toString().contains(QStringLiteral("subject=")));
    EXPECT_EQ(opener.m_opened[1], QUrl(QStringLiteral("https://www.orvomedia.example/faq")));
}

TEST(MessageBox, TaskDialogOwnButtonsAndCheckBox)
{
    MessageBoxRequest request;
    request.title = QStringLiteral("Confirmation");
    request.content = QStringLiteral("Output file already exists, are you sure you want to replace it?");
    // The flags add No and Cancel. request.buttons adds own buttons by id and text, so "Yes to
    // All" answers IDRETRY.
    request.flags = kMbIconInformation | kMbNo | kMbCancel;
    request.buttons = {{IDYES, QStringLiteral("Yes")}, {IDRETRY, QStringLiteral("Yes to All")}};
    request.verificationText = QStringLiteral("Don't show this message again");

    WhenBoxShows([](QMessageBox* box) {
        QAbstractButton* yesToAll = ButtonWithText(box, QStringLiteral("Yes to All"));
        if (!box->checkBox() || !yesToAll) {
            ADD_FAILURE() << "no check box or own button";
            box->reject();
            return;
        }
        EXPECT_FALSE(box->checkBox()->isChecked());
        box->checkBox()->setChecked(true);
        EXPECT_NE(box->findChild<QLabel*>(QStringLiteral("footerLink")), nullptr);
        SaveGrab(box, "taskdialog");
        // The check box state comes back in verificationChecked.
        yesToAll->click();
    });
    MessageBoxAnswer answer = ShowTaskDialog(request);
    EXPECT_EQ(answer.button, IDRETRY);
    EXPECT_TRUE(answer.verificationChecked);

    // The second showing is left with Escape, giving IDCANCEL. The check box comes back unchecked,
    // so nothing is kept from the first showing.
    WhenBoxShows(PressEscape);
    answer = ShowTaskDialog(request);
    EXPECT_EQ(answer.button, IDCANCEL);
    EXPECT_FALSE(answer.verificationChecked);
}

TEST(MessageBox, HookAnswersWithoutShowing)
{
    // Answer(IDYES, true) decides the first call. The second falls back to IDNO, given to the
    // constructor.
    CFakeMessageBox fake(IDNO);
    fake.Answer(IDYES, true);
    EXPECT_EQ(ShowMessageBox(QString(), QStringLiteral("Stop?"), QStringLiteral("Confirmation"), 0x306), IDYES);
    EXPECT_EQ(ShowMessageBox(QString(), QStringLiteral("Again?"), QString(), 0x306), IDNO);
    ASSERT_EQ(fake.m_shown.size(), 2);
    EXPECT_EQ(fake.m_shown[0].content, QStringLiteral("Stop?"));
    EXPECT_EQ(fake.m_shown[0].title, QStringLiteral("Confirmation"));
    EXPECT_EQ(fake.m_shown[0].flags, 0x306u);
    // No real box was created by either call.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MessageBox, TitlesComeFromTheStringTable)
{
    EXPECT_EQ(CProductApp::GetString(kIdsInformation), QStringLiteral("Information"));
    EXPECT_EQ(CProductApp::GetString(kIdsConfirmation), QStringLiteral("Confirmation"));
    EXPECT_EQ(CProductApp::GetString(kIdsWarning), QStringLiteral("Warning"));
    EXPECT_EQ(CProductApp::GetString(kIdsError), QStringLiteral("Error"));
}
