#pragma once

#include <functional>
#include <string>

// Whether the open project differs from its file: set by every edit of
// instruments, their properties, ports or port settings (never by live data),
// cleared when the project is opened, saved or made new. GUI thread only.
//
// Edits mark the project at once. Where a text source is installed (the
// project as it would be saved), the mark is then checked against the text
// taken when the project was last opened, saved or made new: an edit that
// nobody marked is still caught by the next check, and an edit undone by
// hand clears the flag again.
void MarkProjectChanged();
void ClearProjectChanged();
bool ProjectChanged();
// Told whenever the flag flips, so the window title can follow it.
void SetProjectChangedListener(std::function<void(bool changed)> listener);

// The project's text as SaveProject would write it; empty to check nothing.
void SetProjectTextSource(std::function<std::string()> source);
// Told at every MarkProjectChanged, so the check can be run once the edit
// is complete (the shell runs it from its event loop).
void SetProjectMarkListener(std::function<void()> listener);
// The project as it is now is its file's state: keeps its text and clears
// the flag (after opening, saving and New).
void TakeProjectSnapshot();
// Compares the project with the kept text and sets the flag accordingly;
// without a text source the flag stays as it is. Returns the flag.
bool CheckProjectChanged();
