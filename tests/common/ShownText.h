#pragma once

#include <QObject>
#include <QString>

// The text an instrument shows in one of its parts ("ValueLabel",
// "NameLabel", ...), read from the instrument's property of that name.
inline QString Shown(const QObject* instrument, const char* part) {
  return instrument->property(part).toString();
}
