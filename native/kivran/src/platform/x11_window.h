// The piece's X window destroyed by another client: Xlib's errors about the dead window are
// taken instead of ending the process, and the event loop ends as on a close request.
#pragma once

namespace platform {

// Starts watching the piece's X window (its id), once SDL has opened its display.
void watch_x_window(unsigned long window);
// Notes an X DestroyNotify for `window`.
void x_window_destroyed(unsigned long window);
// Whether the watched window is gone.
bool x_window_gone();

}  // namespace platform
