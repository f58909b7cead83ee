/*
 * Keeps the changed flag and the snapshot text in file-scope state; every flag change goes through
 * Set, which tells the listener only on a real flip. Until a snapshot has been taken with a source
 * installed, CheckProjectChanged leaves the flag alone.
 */
#include "uProjectState.h"

#include <utility>

namespace {
bool g_changed = false;
std::function<void(bool)> g_listener;
std::function<std::string()> g_textSource;
std::function<void()> g_markListener;
std::string g_snapshot;
bool g_hasSnapshot = false;

void Set(bool changed) {
  if (g_changed == changed) return;
  g_changed = changed;
  if (g_listener) g_listener(changed);
}
}  // namespace

void MarkProjectChanged() {
  Set(true);
  if (g_markListener) g_markListener();
}

void ClearProjectChanged() { Set(false); }
bool ProjectChanged() { return g_changed; }
void SetProjectChangedListener(std::function<void(bool)> listener) { g_listener = std::move(listener); }

void SetProjectTextSource(std::function<std::string()> source) {
  g_textSource = std::move(source);
  // Text from an earlier source cannot be compared with the new one, so checks wait for the next
  // snapshot.
  g_snapshot.clear();
  g_hasSnapshot = false;
}

void SetProjectMarkListener(std::function<void()> listener) { g_markListener = std::move(listener); }

void TakeProjectSnapshot() {
  g_hasSnapshot = static_cast<bool>(g_textSource);
  g_snapshot = g_hasSnapshot ? g_textSource() : std::string();
  Set(false);
}

bool CheckProjectChanged() {
  if (g_textSource && g_hasSnapshot) Set(g_textSource() != g_snapshot);
  return g_changed;
}
