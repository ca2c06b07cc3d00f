#pragma once

#include <QString>

class QWidget;

// The help file beside the program; empty when there is none.
QString HelpFilePath();
// Hands the help file to the desktop's handler; false when it is not there.
bool OpenHelpFile();
// F1 in the window opens the help file.
void InstallHelpKey(QWidget* window);
