#pragma once

// Clears the upper halves of the AVX registers on the calling thread (one
// vzeroupper where the CPU has AVX; nothing elsewhere). A thread starts with
// the state of the one that made it, and while the upper halves are dirty,
// many CPUs run legacy SSE code (LAME, most of FFmpeg's C code) at about half
// speed. Called when each media thread starts and before each frame or packet
// is handed to an encoder or a decoder.
void ClearUpperVectorState();
