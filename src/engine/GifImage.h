#pragma once

#include <QString>

#include <cstdint>

// Writes one picture as a GIF file through FFmpeg's gif encoder. The pixels are 32-bit, laid out
// as blue, green, red and an unused byte; rows are stride bytes apart. The colours are mapped to
// a fixed 6 x 7 x 6 palette. On failure no file is left behind and false is returned.
bool WriteGifImage(const QString& path, const std::uint8_t* pixels, int width, int height, int stride);
