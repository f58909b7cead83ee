#pragma once

#include <QSettings>
#include <QTemporaryDir>

// Points the program's own settings (the recent projects) into a folder that
// lives as long as the test program, so that no test reads or writes the
// settings of the user who runs it.
class TTempSettings {
 public:
  TTempSettings() {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(format, scope, m_dir.path());
  }
  TTempSettings(const TTempSettings&) = delete;
  TTempSettings& operator=(const TTempSettings&) = delete;

  QString Path() const { return m_dir.path(); }

 private:
  QTemporaryDir m_dir;
};
