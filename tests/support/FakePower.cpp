/*
 * Logs each power request by name and returns the configured result.
 */
#include "support/FakePower.h"

bool CFakePower::Record(const QString& call)
{
    m_calls << call;
    return m_result;
}
