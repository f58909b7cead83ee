#pragma once

#include "project/uFileLoader.h"

class TDiskJob;

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// How one file dialog is set up.
struct TFileDialogSettings {
  QString Title;
  QString Filter;         // Qt's form, "Pultora Projekt (*.pult)"
  QString InitialDir;
  QString DefaultSuffix;  // appended to a name typed without one
  bool ForSaving = false;  // any name may be chosen; TFileHandling asks before replacing a file
};

// The answer to "Änderungen an „…“ speichern?".
enum class TSaveChangesAnswer { Save, Discard, Cancel };

// "Text|*.a|Other|*.b;*.c|" (pairs of description and patterns, separated by
// bars) in Qt's form "Text (*.a);;Other (*.b *.c)".
QString QtFileFilter(std::string_view barFilter);

// What the project commands need from the layers above the project files.
// Every hook may be left empty.
struct TFileHandlingHooks {
  std::function<void()> Disconnect;
  std::function<void()> ClearMarks;
  std::function<void()> HideListing;
  // Hides the sheet's scroll box while the dashboard is taken down.
  std::function<void(bool)> SetDashboardVisible;
  std::function<void()> DeleteAllPorts;
  // The ports to save, in the order of the port list.
  std::function<std::vector<TFLSaveItem>()> Ports;
  // Switches the mode tab bar to "Bearbeiten".
  std::function<void()> SelectEditMode;
  // ProjectFileName may have changed (New, Open, Save as): the window title follows.
  std::function<void()> ProjectFileChanged;
  // Another project took the place of the one open (New, Open): the undo
  // history of the old one goes.
  std::function<void()> ProjectReplaced;
  // The project was saved: the undo history marks this state as clean.
  std::function<void()> ProjectSaved;
};

// The last project files opened or saved, newest first, kept in the user's
// settings of the program (never in a project file).
class TRecentProjects {
 public:
  static constexpr int kMaxFiles = 8;
  static constexpr const char* kKey = "RecentProjects";

  [[nodiscard]] QStringList Files() const;
  // Puts the file (as an absolute path) at the top; the oldest beyond kMaxFiles go.
  void Add(const QString& fileName);
  void Remove(const QString& fileName);
};

// The project commands of the tool bar: new, open, save as, save. The file
// itself is written and read by the loader. GUI thread only.
class TFileHandling {
 public:
  // Texts the user sees, in German; translated where they are shown.
  static constexpr std::string_view kOpenFilter = QT_TRANSLATE_NOOP("TFileHandling", "Pultora Projekt|*.pult|");
  static constexpr std::string_view kSaveFilter = QT_TRANSLATE_NOOP("TFileHandling", "Pultora Projekt|*.pult");
  static constexpr std::string_view kOpenError = QT_TRANSLATE_NOOP("TFileHandling", "Fehler beim Öffnen der Datei.");
  // %1: the reason, as the recorder names it ("Datenträger voll").
  static constexpr std::string_view kSaveFailed = QT_TRANSLATE_NOOP("TFileHandling", "Fehler beim Speichern: %1.");
  static constexpr std::string_view kEmptyFileOpened =
      QT_TRANSLATE_NOOP("TFileHandling", "„%1“ ist leer – ein leeres Projekt wurde geöffnet.");

  // Both dialogs start in the working folder of this moment. The loader's
  // message goes to ShowMessage from now on.
  TFileHandling(TFileLoad& loader, TFileHandlingHooks hooks, QWidget* parent);
  ~TFileHandling();
  TFileHandling(const TFileHandling&) = delete;
  TFileHandling& operator=(const TFileHandling&) = delete;

  static constexpr std::string_view kSaveChangesQuestion =
      QT_TRANSLATE_NOOP("TFileHandling", "Änderungen an „%1“ speichern?");
  static constexpr std::string_view kSaveChangesNoFile =
      QT_TRANSLATE_NOOP("TFileHandling", "Änderungen am Projekt speichern?");
  // Shown once a file has taken kDiskPatience without an answer.
  static constexpr std::string_view kSaveWaiting = QT_TRANSLATE_NOOP(
      "TFileHandling", "„%1“ wird gespeichert, der Datenträger antwortet nicht.\n"
                       "„Nicht mehr warten“ lässt das Projekt ungespeichert; die alte Datei bleibt.");
  static constexpr std::string_view kOpenWaiting = QT_TRANSLATE_NOOP(
      "TFileHandling", "„%1“ wird gelesen, der Datenträger antwortet nicht.\n"
                       "„Nicht mehr warten“ lässt das geöffnete Projekt, wie es ist.");
  // How long a save or open holds the window before it offers to give up.
  static constexpr std::chrono::milliseconds kDiskPatience{500};

  // New, Open, a recent project and closing the window first ask whether a
  // changed project is to be saved; "Abbrechen", a failed save or a
  // cancelled "Speichern unter" leave everything as it is.
  void New();
  void Open();
  // Open without the dialog: the file named on the command line. The file is
  // read as a project before anything of the current one is touched: one
  // that cannot be read, or text without a single project section, is
  // reported and leaves dashboard, ports, connection, ProjectFileName and
  // ProjectDir as they were.
  void OpenFile(const QString& fileName);
  // Open from the list of recent projects; one that does not open is also
  // dropped from the list.
  void OpenRecent(const QString& fileName);
  // Returns whether the project was saved. A failed "Speichern unter"
  // leaves ProjectFileName, ProjectDir, the title and the recent list as
  // they were.
  bool SaveAs();
  bool Save();
  // Asks whether the changes of the project are to be saved, when it has
  // any; true when the caller may go on (saved, discarded or unchanged).
  [[nodiscard]] bool MayDiscardProject();
  // The project as SaveProject would write it (for the changed check).
  [[nodiscard]] std::string ProjectText();

  // The current project file; empty until one was opened or saved.
  const std::string& ProjectFileName() const { return m_loader.ProjectFileName; }
  // The folder of the last file opened or saved, with its separator, or
  // empty; New keeps it.
  std::string ProjectDir;

  TFileDialogSettings OpenDialog;
  TFileDialogSettings SaveDialog;
  // Runs a dialog; false when cancelled, else fileName is the choice. Tests
  // answer in the user's place.
  std::function<bool(QWidget* parent, const TFileDialogSettings& settings, QString& fileName)> RunDialog;
  std::function<void(QWidget* parent, const QString& text)> ShowMessage;
  // "Änderungen an „demo.pult“ speichern?" with "Speichern", "Verwerfen"
  // and "Abbrechen"; tests answer in the user's place.
  std::function<TSaveChangesAnswer(QWidget* parent, const QString& text)> AskSaveChanges;
  // Whether an existing file may be replaced; false shows the save dialog again.
  std::function<bool(QWidget* parent, const QString& text)> AskReplace;
  // A save or open whose disk has not answered within kDiskPatience: shows
  // `text` until `finished` turns true (returns true) or the user gives up
  // (returns false). Tests answer in the user's place.
  std::function<bool(QWidget* parent, const QString& text, const std::function<bool()>& finished)> WaitForDisk;

  TRecentProjects Recent;

 private:
  void DeleteAllInstruments();
  // Takes the dashboard down (the body of New, without the question).
  // The sheet stays hidden when something is put on it at once.
  void ClearProject(bool showSheet = true);
  // Writes the project to `fileName`; a failure is reported with its reason.
  bool SaveToProjectFile(const std::string& fileName);
  // Ports, then instruments, in the project file's form.
  void WriteProject(std::ostream& out);
  void ReportOpenError(const QString& fileName, const QString& reason);
  // The dialog's settings, starting in the project's folder when there is one.
  TFileDialogSettings InProjectDir(const TFileDialogSettings& settings) const;
  // Why the bytes read are no project to open, or empty when they are one.
  QString NoProjectReason(std::string_view bytes) const;
  // Reads the file on a job; false when the user gave up waiting for the
  // disk. Else `reason` says why it is no project to open, or is empty and
  // `bytes` holds the file.
  bool ReadProject(const QString& fileName, std::string& bytes, QString& reason);
  // Waits for the job, first kDiskPatience, then as long as the user
  // chooses; false when given up (the job is then abandoned).
  bool WaitForDiskJob(TDiskJob& job, const QString& waitText);

  TFileLoad& m_loader;
  TFileHandlingHooks m_hooks;
  QPointer<QWidget> m_parent;
};

// The platform's dialogs and message boxes.
bool RunQtFileDialog(QWidget* parent, const TFileDialogSettings& settings, QString& fileName);
void ShowQtMessage(QWidget* parent, const QString& text);
TSaveChangesAnswer AskQtSaveChanges(QWidget* parent, const QString& text);
bool AskQtReplace(QWidget* parent, const QString& text);
bool WaitForQtDisk(QWidget* parent, const QString& text, const std::function<bool()>& finished);
