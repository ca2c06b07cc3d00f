#pragma once

class QKeyEvent;

// Enter and Escape, which a dialog answers with its default button or by
// closing, taken and ended here for a window that must do neither; true
// when the key was one of them.
bool SwallowDialogKeys(QKeyEvent* event);
