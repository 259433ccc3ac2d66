// The scroll state of the journey: where the viewer has scrolled to and the drag and fling state.
#pragma once

// Written by the interface from input, advanced by the frame driver's fling, sized on resize.
struct Scrub {
  double position = 0.0;         // journey distance; the canvas renders at position + 2.0
  double viewport_height = 0.0;  // logical pixels
  double last_time = 0.0;        // seconds, of the previous drag sample
  double last_y = 0.0;           // logical pixels, of the previous drag sample
  double start_y = 0.0;          // logical pixels, where the drag began
  double velocity = 0.0;         // journey distance per second (the fling)
  bool dragging = false;
  bool enabled = true;

  // One key step (0 Space, 1 Shift+Space, 2 Down, 3 Up, 4 Page Down, 5 Page Up); stops a fling.
  void nudge(int step);
};

// Journey units per key step before the scroll factor.
double nudge_amount(int step);
