/*
 * Tests CMapiMail::Send with CFakeMailSender in place of the mail program. Each result code the
 * sender gives back is returned unchanged, and the recipient and attachment path reach the sender.
 * An empty recipient or a named attachment that does not exist fails with kMapiFailure before
 * anything is sent.
 */
#include "framework/MapiMail.h"

#include "support/Fakes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MapiMail, HandsTheMailWithItsAttachmentToTheMailProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("Pallendo.log");
    QFile file(log);
    // The attachment must exist, so an empty file is made for it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    for (int result : {kMailSent, kMailUserAbort, kMailFailure}) {
        SCOPED_TRACE(result);
        CFakeMailSender sender(result);
        CMapiMail mail;
        EXPECT_EQ(mail.Send("support@example.com", "Subject", "Body", log), result);
        ASSERT_EQ(sender.m_sent.size(), 1);
        EXPECT_EQ(sender.m_sent[0].recipient, "support@example.com");
        EXPECT_EQ(sender.m_sent[0].attachment, log);
    }
}

TEST(MapiMail, FailsWithoutSendingWhatCannotBeSent)
{
    CFakeMailSender sender(kMailSent);
    CMapiMail mail;
    EXPECT_EQ(mail.Send("", "Subject", "Body", {}), kMapiFailure);
    EXPECT_EQ(mail.Send("support@example.com", "Subject", "Body", "/no/such/Pallendo.log"), kMapiFailure);
    EXPECT_TRUE(sender.m_sent.isEmpty());
    // An empty attachment path is accepted. Only a named file that is missing fails.
    EXPECT_EQ(mail.Send("support@example.com", "Subject", "Body", {}), kMapiSuccess);
    EXPECT_EQ(sender.m_sent.size(), 1);
}
