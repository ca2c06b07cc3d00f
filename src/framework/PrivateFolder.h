#pragma once

#include <QString>

// A folder of this user's alone in the shared temporary folder, ending in a
// slash: `name` when it is free or already ours (a folder, no link, that no
// one else may enter), else a new one whose name ends in random letters.
// Whatever someone else left there under that name is never used. Empty
// when none can be made. named tells whether it is the folder of that name,
// which the user's other programs find too.
QString PrivateTempFolder(const QString& name, bool* named = nullptr);
