#pragma once

#include <QByteArray>

// Ids of the program's text resources.
constexpr unsigned kTextLicense = 219;
constexpr unsigned kTextCredits = 220;

// A text resource of the program (type "TXT"); empty when there is none.
QByteArray LoadTextResource(unsigned id, const char* type = "TXT");
