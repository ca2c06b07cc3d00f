#pragma once

// Hands the converter page the windows that live above it: the preview page,
// the video editor, the audio export, the codec installer, and the
// application's recent-file list.
void InstallConverterPageHooks();
