#pragma once

// Every file of the conversion list stays open while it is listed, so a long
// list needs more open files than a desktop session's usual soft limit of
// 1024. Raises the soft limit to the hard one; returns the limit now in force
// (0 when it cannot be read).
unsigned long RaiseOpenFileLimit();
