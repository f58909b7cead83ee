#pragma once

#include <QFont>

// Dashboards and views name Windows fonts ("Segoe UI", "Arial", "Lucida
// Console") that Linux systems rarely have. These map them once to installed
// equivalents through Qt's substitution table, so the names stay as given in
// files and panels while the text is drawn in a font that exists; above all
// the terminal's 80-character lines stay in columns only with a fixed-pitch
// font. Safe to call more than once; GUI thread, after the application object.
void MapFontNames();

// The fixed-pitch font of the terminal and console views, "Lucida Console"
// at 17 pixels.
QFont ViewFont();
