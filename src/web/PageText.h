#pragma once

#include <QString>
#include <QStringDecoder>

// The charset named by a Content-Type: "ANSI" unless the type names one.
// False when the type holds no "charset=".
bool ParseContentCharset(const QString& contentType, QString& charset);

// Decodes the bytes of a page in its charset; NUL bytes among them are left
// out, the text behind them kept.
// Pages without a charset, or with one this system does not know, are read
// in the system's narrow encoding (UTF-8).
QString DecodePageText(const QString& charset, const char* bytes, qsizetype count);

// The same, piece by piece: a character whose bytes arrive in two pieces is
// decoded whole when its last byte comes.
class CPageTextDecoder {
public:
    explicit CPageTextDecoder(const QString& charset);
    QString Decode(const char* bytes, qsizetype count);

private:
    QStringDecoder m_decoder;
};
