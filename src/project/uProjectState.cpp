#include "uProjectState.h"

#include <utility>

namespace {
bool g_changed = false;
std::function<void(bool)> g_listener;

void Set(bool changed) {
  if (g_changed == changed) return;
  g_changed = changed;
  if (g_listener) g_listener(changed);
}
}  // namespace

void MarkProjectChanged() { Set(true); }
void ClearProjectChanged() { Set(false); }
bool ProjectChanged() { return g_changed; }
void SetProjectChangedListener(std::function<void(bool)> listener) { g_listener = std::move(listener); }
