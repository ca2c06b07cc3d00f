#pragma once

#include <QByteArray>

#include <cstdint>

// One picture as the bytes of a GIF file, through FFmpeg's gif encoder; the caller writes them
// where it wants, whole. The pixels are 32-bit, laid out as blue, green, red and an unused byte;
// rows are stride bytes apart. The colours are mapped to a fixed 6 x 7 x 6 palette. Empty on
// failure.
QByteArray EncodeGifImage(const std::uint8_t* pixels, int width, int height, int stride);
