#pragma once

class TAppContext;

// Default pause of the second start-up step, in milliseconds.
inline constexpr int kInitWaitMs = 500;

// Builds everything below the main window, in an order where each step may
// use what the earlier ones made, and ends in the edit mode. The main window
// must exist. Tests pass 0 for the start-up pause.
void Init(TAppContext& context, int waitMs = kInitWaitMs);

// Runs once when the event loop is first idle: the instruments' pictures are
// made again, now that every control has been laid out and can draw itself.
void SecondInit(TAppContext& context);
