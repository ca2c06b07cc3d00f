#pragma once

// Runs every event already waiting for the calling thread, then returns
// without waiting for more. Long work on the user-interface thread calls it
// to keep the windows alive, so the caller's own handlers, timers and
// commands may run inside the call.
void PumpMessages();
