#include "uFontMap.h"

#include <QStringList>

void MapFontNames() {
  static bool mapped = false;
  if (mapped) return;
  mapped = true;
  // Substitutes are tried in order, and only when the named family itself is
  // not installed.
  const QStringList sans = {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                            QStringLiteral("Noto Sans"), QStringLiteral("FreeSans")};
  const QStringList mono = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                            QStringLiteral("Noto Sans Mono"), QStringLiteral("FreeMono")};
  QFont::insertSubstitutions(QStringLiteral("Segoe UI"), sans);
  QFont::insertSubstitutions(QStringLiteral("Arial"), sans);
  QFont::insertSubstitutions(QStringLiteral("Lucida Console"), mono);
}

QFont ViewFont() {
  QFont f(QStringLiteral("Lucida Console"));
  f.setPixelSize(17);
  f.setFixedPitch(true);
  // Where no substitute is installed either, the system's own fixed-pitch font.
  f.setStyleHint(QFont::Monospace);
  return f;
}
