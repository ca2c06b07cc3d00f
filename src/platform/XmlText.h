#pragma once

#include <QString>

// The text without the characters an XML file cannot hold (control
// characters, non-characters, halves of surrogate pairs): with one of them
// the whole file could not be written or read back.
QString StripInvalidXmlChars(const QString& text);
