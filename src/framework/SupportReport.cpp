#include "framework/SupportReport.h"

#include "framework/BuildConfig.h"

#include <QUrl>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString ReasonText(int reason)
{
    switch (reason) {
    case kReasonCustomerRequest: return QStringLiteral("customer request");
    case kReasonCriticalException: return QStringLiteral("critical exception - application terminated");
    default: return {};
    }
}

} // namespace

QString SupportSubject()
{
    return QStringLiteral("Support ") + QStringLiteral(PALLENDO_PRODUCT_TITLE) + QStringLiteral(" -- ") +
           QStringLiteral(PALLENDO_SITE_NAME);
}

QString BuildSupportReport(int reason)
{
    QString report = QStringLiteral("Reason: ") + ReasonText(reason);
    report += kCrLf + kCrLf + QStringLiteral("Request:") + kCrLf + QStringLiteral("Please write text here!!!") + kCrLf;
    report += kCrLf + kCrLf + kCrLf + QString(70, QLatin1Char('=')) + kCrLf + kCrLf;
    report += QStringLiteral("Additional information:") + kCrLf + kCrLf;
    report += QStringLiteral("Application: ") + QStringLiteral(PALLENDO_PRODUCT_TITLE) + kCrLf;
    report += QStringLiteral("Application version info: ") +
              QStringLiteral(PALLENDO_VERSION_TEXT).replace(QLatin1Char(','), QLatin1Char('.')) + kCrLf;
    return report;
}

QString BuildSupportMailto(int reason)
{
    // Every field is percent-encoded, so nothing in the report can add or
    // change a field of the link.
    const QByteArray subject = QUrl::toPercentEncoding(SupportSubject());
    const QByteArray body = QUrl::toPercentEncoding(BuildSupportReport(reason));
    return QStringLiteral("mailto:") + QStringLiteral(PALLENDO_SUPPORT_ADDRESS) + QStringLiteral("?subject=") +
           QString::fromLatin1(subject) + QStringLiteral("&body=") + QString::fromLatin1(body);
}
