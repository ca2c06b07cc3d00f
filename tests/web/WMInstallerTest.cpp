#include "web/WMInstaller.h"

#include "support/CountingApp.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>

#include <gtest/gtest.h>

// There is no runtime to fetch here: the dialog says why the format was not
// taken and offers nothing but closing, which never reads as installed.
TEST(WMInstaller, SaysTheCodecsAreMissingAndOnlyCloses)
{
    CCountingApp app;
    CWMInstaller installer;
    EXPECT_EQ(installer.windowTitle(), QStringLiteral("Windows Media installer"));
    auto* text = installer.findChild<QLabel*>(QStringLiteral("CodecsMissing"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Codecs necessary for the correct work of the application with Windows "
                                           "Media are not installed in the system."));
    const QList<QAbstractButton*> buttons = installer.findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    installer.show();
    buttons.front()->click();
    EXPECT_EQ(installer.result(), QDialog::Rejected);
}
