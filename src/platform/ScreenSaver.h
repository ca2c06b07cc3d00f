#pragma once

// The desktop's screen saver, switched off while the program runs.
class IScreenSaver {
public:
    virtual ~IScreenSaver() = default;
    // Whether a screen saver is there to be switched off.
    virtual bool IsActive() = 0;
    // Keeps the screen saver from starting until Enable; false when it refused.
    virtual bool Disable() = 0;
    virtual void Enable() = 0;
};

IScreenSaver& ScreenSaver();
// Replaces the screen saver; nullptr restores the desktop's. The caller keeps ownership.
void SetScreenSaver(IScreenSaver* screenSaver);
