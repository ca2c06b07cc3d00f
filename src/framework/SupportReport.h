#pragma once

#include <QString>

// Why the user writes to support.
enum SupportReason : int {
    kReasonCustomerRequest = 0,
    kReasonCriticalException = 1,
};

// The plain-text report on the machine that every support letter carries.
QString BuildSupportReport(int reason);
// The support letter as a mailto link with the report as its body.
QString BuildSupportMailto(int reason);
// "Support Orvo Pallendo -- <site>": the subject of every support letter.
QString SupportSubject();
