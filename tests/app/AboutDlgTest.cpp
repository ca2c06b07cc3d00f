/*
 * Tests the about dialog against an application object whose folders sit in a temporary directory
 * and whose link opener keeps each address in m_opened for the tests to read back. A test that
 * changes a setting such as Partner or BuyLink builds its CHelpDialog after the change, because
 * the dialog takes these from the app when it is made. Controls are reached by object name through
 * Child. The cases cover the shown texts, the read-only pane that switches between credits and
 * license, the site, support and donate links, the close button and the fixed window frame.
 */
#include "app/AboutDlg.h"
#include "app/TextResources.h"
#include "framework/ProductApp.h"
#include "support/Fakes.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An application object with only the settings the about box reads.
struct AboutFixture : ::testing::Test {
    // Declared first, so the folder exists before folders takes its path and is removed only after
    // every member below has been destroyed.
    QTemporaryDir dir;
    CFakeFolders folders{dir.path()};
    CFakeUrlOpener opener;
    // The application object the dialog reads; tests change its Settings in place and then build a
    // new dialog.
    CProductApp app{QString(), QStringLiteral("Pallendo"), QString()};

    template <typename T>
    T* Child(CHelpDialog& dialog, const char* name)
    {
        // findChild searches all descendants by default, so controls nested in inner widgets are
        // found too; the EXPECT names the control when none has that name.
        T* child = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
};

} // namespace

TEST_F(AboutFixture, ShowsTitleVersionAndCredits)
{
    CHelpDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "About Orvo Pallendo");
    // No "<->" marker may be left in the title.
    EXPECT_FALSE(dialog.windowTitle().contains("<->"));
    EXPECT_EQ(Child<QLabel>(dialog, "1135")->text(), "Version 1.8.7.261");
    EXPECT_FALSE(Child<QLabel>(dialog, "1297")->text().isEmpty());
    EXPECT_TRUE(Child<QPushButton>(dialog, "1132")->font().bold());
    EXPECT_EQ(Child<QPushButton>(dialog, "1132")->text(), "Donate...");
    EXPECT_EQ(Child<QLabel>(dialog, "1182")->toolTip(), "Send a letter to support");
    EXPECT_TRUE(Child<QLabel>(dialog, "1182")->text().contains("support@orvomedia.example"));
    // The pane opens on the credits, which must equal the embedded credits resource once it is
    // read as UTF-8.
    EXPECT_EQ(Child<QPlainTextEdit>(dialog, "1136")->toPlainText(),
              QString::fromUtf8(LoadTextResource(kTextCredits)));
}

TEST_F(AboutFixture, LicenseAndCreditsAlternateInAReadOnlyPane)
{
    CHelpDialog dialog;
    auto* pane = Child<QPlainTextEdit>(dialog, "1136");
    EXPECT_TRUE(pane->isReadOnly());
    const QString credits = pane->toPlainText();
    // Button 1133 puts a different, non-empty text in the same pane, and 1134 brings back the
    // credits exactly.
    Child<QPushButton>(dialog, "1133")->click();
    const QString license = pane->toPlainText();
    EXPECT_FALSE(license.isEmpty());
    EXPECT_NE(license, credits);
    Child<QPushButton>(dialog, "1134")->click();
    EXPECT_EQ(pane->toPlainText(), credits);

    // Typed keys must leave the text unchanged, since a read-only pane ignores them.
    QTest::keyClicks(pane, "typed");
    EXPECT_EQ(pane->toPlainText(), credits);
    // An unknown resource id, and a known id asked for under another resource type, both load as
    // empty.
    EXPECT_TRUE(LoadTextResource(221).isEmpty());
    EXPECT_TRUE(LoadTextResource(kTextCredits, "RCDATA").isEmpty());
}

TEST_F(AboutFixture, SiteLinkCarriesThePartner)
{
    {
        // Built in its own scope, so this dialog is gone before the partner is set.
        CHelpDialog dialog;
        EXPECT_EQ(dialog.SiteLinkAddress(), "http://www.orvomedia.example");
    }
    app.Settings().Partner = "abc";
    CHelpDialog dialog;
    EXPECT_EQ(dialog.SiteLinkAddress(), "http://www.orvomedia.example?Partner=abc");
    // The link text shows the bare host, while the address behind it carries the partner.
    EXPECT_TRUE(Child<QLabel>(dialog, "1183")->text().contains(">www.orvomedia.example<"));
    // Calling the slot directly must hand the full address to the opener exactly once.
    dialog.OnSiteLink();
    ASSERT_EQ(opener.m_opened.size(), 1);
    EXPECT_EQ(opener.m_opened[0].toString(), "http://www.orvomedia.example?Partner=abc");

    // A partner id cannot add to the address.
    EXPECT_EQ(CHelpDialog::SiteAddress("a&b=c#d"), "http://www.orvomedia.example?Partner=a%26b%3Dc%23d");
}

TEST_F(AboutFixture, SupportLinkWritesTheSupportLetter)
{
    CHelpDialog dialog;
    // Any link target runs the handler. FullyEncoded keeps %20 and %0D%0A in the text, so the
    // subject and body can be compared character for character.
    emit Child<QLabel>(dialog, "1182")->linkActivated("#");
    ASSERT_EQ(opener.m_opened.size(), 1);
    const QString link = opener.m_opened[0].toString(QUrl::FullyEncoded);
    EXPECT_TRUE(link.startsWith("mailto:support@orvomedia.example?subject=Support%20Orvo%20Pallendo%20--%20"
                                "www.orvomedia.example&body=Reason%3A%20customer%20request%0D%0A"))
        << link.toStdString();
}

TEST_F(AboutFixture, DonateOpensOnlyWebAddresses)
{
    struct Case {
        const char* buyLink;
        bool opened;
    };
    // Only http and https links open, and they open unchanged; a file URL, a bare path and an
    // empty link open nothing.
    const Case cases[] = {
        {"https://www.orvomedia.example/donate.php?ProductID=11&Partner=abc", true},
        {"http://www.orvomedia.example/donate.php", true},
        {"file:///usr/bin/xterm", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buyLink);
        opener.m_opened.clear();
        app.Settings().BuyLink = c.buyLink;
        CHelpDialog dialog;
        Child<QPushButton>(dialog, "1132")->click();
        // SCOPED_TRACE names the failing case, and ASSERT stops the test at the first one.
        ASSERT_EQ(opener.m_opened.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(opener.m_opened[0].toString(), c.buyLink);
        }
    }
}

TEST_F(AboutFixture, CloseEndsAsOkAndTheRunnerCanBeReplaced)
{
    CHelpDialog dialog;
    Child<QPushButton>(dialog, "1130")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    int runs = 0;
    // The runner decides how RunAboutBox shows the box, and its return value comes back unchanged;
    // it is reset to null afterwards so the lambda, which captures a local, is not kept beyond
    // this test.
    SetAboutBoxRunner([&](QWidget*) { return ++runs; });
    EXPECT_EQ(RunAboutBox(nullptr), 1);
    SetAboutBoxRunner(nullptr);
}

TEST_F(AboutFixture, HasAFixedFrameWithOnlyACloseBox)
{
    CHelpDialog dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "without it the window system adds its own boxes";
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes make the frame unresizable; the next check requires the
    // chosen size to be at least the layout's minimum size hint in both directions.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.size().expandedTo(dialog.minimumSizeHint()) == dialog.size());
}
