#pragma once

// The frame and second steps, one command id each in the video editor and in the player window.
enum SeekStepCommand : int {
    kCmdFrameForward = 32864,
    kCmdFrameBack = 32865,
    kCmdSecondForward = 32866,
    kCmdSecondBack = 32867,
};
