#pragma once

#include <functional>

// Whether the open project differs from its file: set by every edit of
// instruments, their properties, ports or port settings (never by live data),
// cleared when the project is opened, saved or made new. GUI thread only.
void MarkProjectChanged();
void ClearProjectChanged();
bool ProjectChanged();
// Told whenever the flag flips, so the window title can follow it.
void SetProjectChangedListener(std::function<void(bool changed)> listener);
