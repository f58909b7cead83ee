#include "uFileHandling.h"

#include "instruments/uPXControls.h"
#include "project/uProjectDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class F, class... A>
void call(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

// Why a file could not be opened for reading, as far as can be told.
QString readFailure(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists()) return QStringLiteral("Die Datei existiert nicht.");
  if (info.isDir()) return QStringLiteral("Das ist ein Ordner.");
  if (!info.isFile()) return QString::fromUtf8("Das ist keine gewöhnliche Datei.");
  if (!info.isReadable()) return QStringLiteral("Keine Leseberechtigung.");
  return {};
}

// The program's own settings, named here and not taken from the application
// object, so that every reader finds the same file.
QSettings programSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Pultora"),
                   QStringLiteral("Pultora"));
}

}  // namespace

QStringList TRecentProjects::Files() const {
  QStringList files = programSettings().value(QLatin1String(kKey)).toStringList();
  files.removeAll(QString());
  return files.mid(0, kMaxFiles);
}

void TRecentProjects::Add(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QString path = QFileInfo(fileName).absoluteFilePath();
  QStringList files = Files();
  files.removeAll(path);
  files.prepend(path);
  programSettings().setValue(QLatin1String(kKey), files.mid(0, kMaxFiles));
}

void TRecentProjects::Remove(const QString& fileName) {
  QStringList files = Files();
  const qsizetype before = files.size();
  files.removeAll(fileName);
  files.removeAll(QFileInfo(fileName).absoluteFilePath());
  if (files.size() != before) programSettings().setValue(QLatin1String(kKey), files);
}

QString QtFileFilter(std::string_view barFilter) {
  const QStringList parts = fromUtf8(barFilter).split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) continue;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return filters.join(QStringLiteral(";;"));
}

bool RunQtFileDialog(QWidget* parent, const TFileDialogSettings& settings, QString& fileName) {
  QFileDialog dialog(parent, settings.Title, settings.InitialDir, settings.Filter);
  if (settings.ForSaving) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (!settings.DefaultSuffix.isEmpty()) dialog.setDefaultSuffix(settings.DefaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().constFirst();
  return true;
}

void ShowQtMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
  box.exec();
}

// ---------------------------------------------------------------------------

TFileHandling::TFileHandling(TFileLoad& loader, TFileHandlingHooks hooks, QWidget* parent)
    : RunDialog(RunQtFileDialog), ShowMessage(ShowQtMessage), m_loader(loader), m_hooks(std::move(hooks)),
      m_parent(parent) {
  const QString startDir = QDir::currentPath();
  OpenDialog.Title = QString::fromUtf8("Öffnen");
  OpenDialog.Filter = QtFileFilter(kOpenFilter);
  OpenDialog.InitialDir = startDir;
  SaveDialog.Title = QStringLiteral("Speichern unter");
  SaveDialog.Filter = QtFileFilter(kSaveFilter);
  SaveDialog.InitialDir = startDir;
  SaveDialog.DefaultSuffix = QStringLiteral("pult");
  SaveDialog.ForSaving = true;
  m_loader.ShowMessage = [this](std::string_view text) { call(ShowMessage, m_parent.data(), fromUtf8(text)); };
}

TFileHandling::~TFileHandling() { m_loader.ShowMessage = [](std::string_view) {}; }

void TFileHandling::DeleteAllInstruments() {
  // From the frontmost to the backmost; an instrument that is part of
  // another goes with its owner, which the guard notices.
  DetachAllFromReceivePath();
  std::vector<QPointer<TPXElement>> all;
  for (TPXElement* e : ElementList()) all.emplace_back(e);
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (*it && !(*it)->IsChild) delete it->data();
}

void TFileHandling::New() {
  // No receive thread may work on what is taken down here.
  call(m_hooks.Disconnect);
  call(m_hooks.ClearMarks);
  call(m_hooks.HideListing);
  call(m_hooks.SetDashboardVisible, false);
  call(m_hooks.DeleteAllPorts);
  DeleteAllInstruments();
  call(m_hooks.SetDashboardVisible, true);
  m_loader.ProjectFileName.clear();
  call(m_hooks.ProjectFileChanged);
  call(m_hooks.SelectEditMode);
}

void TFileHandling::Open() {
  QString chosen;
  if (!RunDialog || !RunDialog(m_parent.data(), OpenDialog, chosen)) return;
  OpenFile(chosen);
}

void TFileHandling::ReportOpenError(const QString& fileName, const QString& reason) {
  QString text = fromUtf8(kOpenError) + QLatin1Char('\n') + QDir::toNativeSeparators(fileName);
  if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
  call(ShowMessage, m_parent.data(), text);
}

void TFileHandling::OpenFile(const QString& fileName) {
  New();
  const std::string previousDir = ProjectDir;
  m_loader.ProjectFileName = fileName.toStdString();
  ProjectDir = ExtractProjectDir(m_loader.ProjectFileName);
  QString reason;
  // Instruments placed on a hidden sheet cost no repaint bookkeeping against
  // every sibling already there; the sheet is shown once, complete.
  call(m_hooks.SetDashboardVisible, false);
  bool opened = m_loader.LoadProject();
  call(m_hooks.SetDashboardVisible, true);
  if (!opened) {
    reason = readFailure(fileName);
  } else if (m_loader.LastLoadStats().NoProject()) {
    opened = false;
    reason = QString::fromUtf8("Die Datei enthält kein Pultora-Projekt.");
  }
  if (opened) {
    Recent.Add(fileName);
  } else {
    // Not a project: the next "Speichern" must not write over it, and the
    // recorder and file rows keep the folder of the last real project.
    m_loader.ProjectFileName.clear();
    ProjectDir = previousDir;
    Recent.Remove(fileName);
  }
  call(m_hooks.ProjectFileChanged);
  if (!opened) ReportOpenError(fileName, reason);
  call(m_hooks.SelectEditMode);
}

void TFileHandling::OpenRecent(const QString& fileName) {
  if (!QFileInfo(fileName).isFile()) {
    Recent.Remove(fileName);
    ReportOpenError(fileName, readFailure(fileName));
    return;
  }
  OpenFile(fileName);
}

void TFileHandling::SaveToProjectFile() {
  std::vector<TFLSaveItem> ports;
  if (m_hooks.Ports) ports = m_hooks.Ports();
  std::vector<TFLSaveItem> instruments;
  instruments.reserve(ElementList().size());
  for (TPXElement* e : ElementList()) instruments.push_back({e, e->PXFileLoadSet, e->IsChild});
  if (!m_loader.SaveProject(ports, instruments)) {
    call(ShowMessage, m_parent.data(), fromUtf8(kSaveError));
    return;
  }
  Recent.Add(QString::fromStdString(m_loader.ProjectFileName));
}

void TFileHandling::SaveAs() {
  QString chosen;
  if (!RunDialog || !RunDialog(m_parent.data(), SaveDialog, chosen)) return;
  m_loader.ProjectFileName = chosen.toStdString();
  ProjectDir = ExtractProjectDir(m_loader.ProjectFileName);
  call(m_hooks.ProjectFileChanged);
  SaveToProjectFile();
}

void TFileHandling::Save() {
  if (m_loader.ProjectFileName.empty()) {
    SaveAs();
    return;
  }
  SaveToProjectFile();
}
