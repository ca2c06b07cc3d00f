#pragma once

#include <QString>

// Where a test keeps the pictures it takes for a person to look at: the
// folder PALLENDO_GRAB_DIR names, else a temporary folder of this test
// process's own, gone when it ends. Never beside the test binaries, where two
// runs of one build, or a run killed midway, would meet each other's files.
QString ScreenshotFolder();
// The path of the named picture in that folder.
QString ScreenshotPath(const QString& name);
