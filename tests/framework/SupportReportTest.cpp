/*
 * Tests BuildSupportReport, which turns a reason code and a SystemFacts record into the
 * CRLF-separated text of a support request, and BuildSupportMailto, which wraps that text in a
 * mailto link. SampleFacts fills every optional field with fixed values, so the whole report can
 * be compared with one exact string built from kHead and kDashes. Other tests empty fields one at
 * a time to see which lines and blocks drop out, and one reads the facts of the machine running
 * it.
 */
#include "framework/SupportReport.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Every optional field is set, so every block appears; memory is given in bytes so that the
// report's megabyte figures can be checked.
SystemFacts SampleFacts()
{
    SystemFacts facts;
    facts.processor = "x86_64 Family 6 Model 158 Stepping 10, GenuineIntel";
    facts.osVersion = "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64";
    SystemFacts::Hardware hardware;
    hardware.oemId = 9;
    hardware.processors = 8;
    hardware.pageSize = 4096;
    hardware.allocationGranularity = 4096;
    hardware.processorType = 8664;
    hardware.activeProcessorMask = 255;
    facts.hardware = hardware;
    // 8 × 1048576 × 1024 bytes is 8192 MB. 3 × 1048576 + 1048575 is one byte short of 4 MB and
    // must print as 3, so megabytes are rounded down.
    facts.memory = SystemFacts::Memory{8ull * 1048576 * 1024, 3ull * 1048576 + 1048575};
    facts.openGl = "4.6 (Core Profile) Mesa 22.3.6, llvmpipe";
    return facts;
}

// Fixed opening for the customer-request reason: the reason, a request placeholder, a row of 70
// '=' and the application lines, with the facts following directly.
const QString kHead = "Reason: customer request\r\n\r\nRequest:\r\nPlease write text here!!!\r\n\r\n\r\n\r\n" +
                      QString(70, '=') +
                      "\r\n\r\nAdditional information:\r\n\r\n"
                      "Application: Orvo Pallendo\r\n"
                      "Application version info: 1.8.7.261\r\n";
// Opens and closes the hardware block and ends every report.
const QString kDashes = QString(49, '-');

} // namespace

TEST(SupportReport, HoldsEveryBlockInOrder)
{
    const QString expected = kHead +
                             "Processor identifier: x86_64 Family 6 Model 158 Stepping 10, GenuineIntel\r\n"
                             "OS version info: Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64\r\n\r\n"
                             "Hardware information: \r\n" +
                             kDashes +
                             "\r\n"
                             "OEM ID: 9\r\n"
                             "Number of processors: 8\r\n"
                             "Page size: 4096\r\n"
                             "Allocation granularity: 4096\r\n"
                             "Processor type: 8664\r\n"
                             "Active processor mask: 255\r\n" +
                             kDashes +
                             "\r\n"
                             "Total physical memory: 8192 Mb\r\n"
                             "Free physical memory: 3 Mb\r\n"
                             "OpenGL 4.6 (Core Profile) Mesa 22.3.6, llvmpipe installed\r\n" +
                             kDashes + "\r\n";
    // The expected text keeps the space before CRLF after "Hardware information:", so any change
    // in spacing fails here.
    EXPECT_EQ(BuildSupportReport(kReasonCustomerRequest, SampleFacts()), expected);
}

TEST(SupportReport, ReasonTexts)
{
    EXPECT_TRUE(BuildSupportReport(kReasonCriticalException, SystemFacts{})
                    .startsWith("Reason: critical exception - application terminated\r\n\r\nRequest:\r\n"));
    // An unknown reason code gives an empty reason text, not a failure.
    EXPECT_TRUE(BuildSupportReport(7, SystemFacts{}).startsWith("Reason: \r\n\r\nRequest:\r\n"));
}

TEST(SupportReport, LeavesOutWhatCannotBeRead)
{
    SystemFacts facts = SampleFacts();
    facts.processor.reset();
    facts.hardware.reset();
    facts.openGl.reset();
    // Missing facts drop their whole line or block, so the OS line follows the version line
    // directly.
    const QString report = BuildSupportReport(kReasonCustomerRequest, facts);
    EXPECT_FALSE(report.contains("Processor identifier"));
    EXPECT_FALSE(report.contains("Hardware information"));
    EXPECT_TRUE(report.contains("1.8.7.261\r\nOS version info: "));
    EXPECT_TRUE(report.endsWith("Free physical memory: 3 Mb\r\nOpenGL not available\r\n" + kDashes + "\r\n"));

    // With nothing known, the report is only kHead, the OpenGL line and the closing dashes.
    EXPECT_EQ(BuildSupportReport(kReasonCustomerRequest, SystemFacts{}),
              kHead + "OpenGL not available\r\n" + kDashes + "\r\n");

    // A present but empty OpenGL string is reported as an unknown version, unlike a missing one.
    facts.openGl = QString();
    EXPECT_TRUE(BuildSupportReport(kReasonCustomerRequest, facts).contains("\r\nUnknown version of OpenGL installed\r\n"));
    facts.openGl = QString(300, 'x');
    // Split on CRLF, the report ends with an empty piece after the last CRLF, then the dashes, so
    // piece −3 is the OpenGL line; 300 characters of version come out as a 127-character line.
    const QString longLine = BuildSupportReport(kReasonCustomerRequest, facts).section("\r\n", -3, -3);
    EXPECT_EQ(longLine.size(), 127);
}

TEST(SupportReport, ReadsThisMachine)
{
    const SystemFacts facts = ReadSystemFacts();
    // Real values vary by machine, so only their ranges are checked.
    ASSERT_TRUE(facts.hardware.has_value());
    EXPECT_GT(facts.hardware->processors, 0);
    EXPECT_GT(facts.hardware->pageSize, 0);
    EXPECT_NE(facts.hardware->activeProcessorMask, 0u);
    ASSERT_TRUE(facts.memory.has_value());
    EXPECT_GT(facts.memory->totalBytes, facts.memory->availableBytes);
    ASSERT_TRUE(facts.osVersion.has_value());
    EXPECT_TRUE(facts.osVersion->contains("Linux"));
    EXPECT_TRUE(facts.processor.has_value());
    // The overload without facts reads them itself.
    const QString report = BuildSupportReport(kReasonCustomerRequest);
    EXPECT_TRUE(report.contains("\r\nTotal physical memory: "));
}

TEST(SupportMailto, CarriesTheReportAsOneEncodedBody)
{
    SystemFacts facts = SampleFacts();
    // Machine texts are outside input: none of them may add a field to the link.
    facts.processor = "A&cc=evil@example.com?x#y 100%";
    // Each character that could end the body or start a new field must come out percent-encoded,
    // so the link keeps exactly one '?' and one '&', those of the subject and the body.
    const QString link = BuildSupportMailto(kReasonCustomerRequest, facts);
    EXPECT_TRUE(link.startsWith("mailto:support@orvomedia.example?subject=Support%20Orvo%20Pallendo%20--%20"
                                "www.orvomedia.example&body=Reason%3A%20customer%20request%0D%0A%0D%0ARequest"));
    EXPECT_FALSE(link.contains(' '));
    EXPECT_FALSE(link.contains('\r'));
    EXPECT_EQ(link.count('&'), 1);
    EXPECT_EQ(link.count('?'), 1);
    EXPECT_FALSE(link.contains('#'));
    EXPECT_TRUE(link.contains("A%26cc%3Devil%40example.com%3Fx%23y%20100%25"));

    // Parsed strictly, the link must be valid, decode back to exactly the report text and carry no
    // cc item.
    const QUrl url(link, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "Support Orvo Pallendo -- www.orvomedia.example");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), BuildSupportReport(kReasonCustomerRequest, facts));
    EXPECT_FALSE(query.hasQueryItem("cc"));
}
