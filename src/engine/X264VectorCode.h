#pragma once

#include <QString>

// The vector code libx264 is to use on this processor, as the value of its
// "asm" option; empty where libx264's own choice stands.
QString X264VectorCode();

// The same choice for a processor with libavutil's flags cpuFlags; intelModel
// is its model number when it is an Intel processor of family 6, else 0.
QString X264VectorCodeFor(int cpuFlags, int intelModel);
