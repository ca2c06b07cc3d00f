#pragma once

#include <QString>

// Size in bytes of the file at path, or of the first file matching it when
// its name holds wildcards (* ?). A folder, or a path that names nothing, gives 0.
qint64 QueryFileSize(const QString& path);
