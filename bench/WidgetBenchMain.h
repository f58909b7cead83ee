#pragma once

#include <functional>

// Runs `teardown` after the last benchmark, while the application object
// still exists: whatever owns widgets has to go before it does.
void AtBenchEnd(std::function<void()> teardown);
