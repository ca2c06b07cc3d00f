#pragma once

#include <QString>

#include <functional>

// The engine writes its log lines through this sink; the program points it at
// its log file. Without a sink the lines go nowhere.
using EngineLogSink = std::function<void(const QString& line)>;

void SetEngineLogSink(EngineLogSink sink);
// One line; a line feed is added when missing.
void EngineLog(const QString& line);
