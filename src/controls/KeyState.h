#pragma once

// Mouse buttons and keys held during a press or a drag, as the handlers receive them.
constexpr unsigned MK_LBUTTON = 0x01;
constexpr unsigned MK_RBUTTON = 0x02;
constexpr unsigned MK_SHIFT = 0x04;
constexpr unsigned MK_CONTROL = 0x08;
constexpr unsigned MK_MBUTTON = 0x10;
constexpr unsigned MK_ALT = 0x20;
