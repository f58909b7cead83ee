#include "uFileHandling.h"

#include "instruments/uFileRecCore.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXFileRec.h"
#include "project/uDiskJob.h"
#include "project/uProjectDir.h"
#include "project/uProjectState.h"
#include "shell/uSaveName.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <sstream>
#include <utility>

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One of TFileHandling's texts (each a whole literal, so ending in a zero)
// in the user's language.
QString translated(std::string_view text) { return QCoreApplication::translate("TFileHandling", text.data()); }

template <class F, class... A>
void call(const F& f, A&&... args) {
  if (f) f(std::forward<A>(args)...);
}

// Why a file could not be read, in the user's words.
QString readFailure(TProjectRead result) {
  switch (result) {
    case TProjectRead::Ok: break;
    case TProjectRead::Missing: return QCoreApplication::translate("uFileHandling", "Die Datei existiert nicht.");
    case TProjectRead::Folder: return QCoreApplication::translate("uFileHandling", "Das ist ein Ordner.");
    case TProjectRead::NotRegular:
      return QCoreApplication::translate("uFileHandling", "Das ist keine gewöhnliche Datei.");
    case TProjectRead::NoPermission: return QCoreApplication::translate("uFileHandling", "Keine Leseberechtigung.");
    case TProjectRead::Unreadable:
      return QCoreApplication::translate("uFileHandling", "Die Datei kann nicht gelesen werden.");
    case TProjectRead::TooLarge:
      return QCoreApplication::translate("uFileHandling", "Die Datei ist zu groß für ein Pultora-Projekt.");
  }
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
    // The question comes from TFileHandling, on every way a name arrives.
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

TSaveChangesAnswer AskQtSaveChanges(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), text, QMessageBox::NoButton, parent);
  QPushButton* save =
      box.addButton(QCoreApplication::translate("uFileHandling", "Speichern"), QMessageBox::AcceptRole);
  QPushButton* discard =
      box.addButton(QCoreApplication::translate("uFileHandling", "Verwerfen"), QMessageBox::DestructiveRole);
  QPushButton* cancel =
      box.addButton(QCoreApplication::translate("uFileHandling", "Abbrechen"), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return TSaveChangesAnswer::Save;
  if (box.clickedButton() == discard) return TSaveChangesAnswer::Discard;
  return TSaveChangesAnswer::Cancel;
}

bool AskQtReplace(QWidget* parent, const QString& text) {
  return AskQtReplaceFile(parent, QCoreApplication::translate("uFileHandling", "Speichern unter"), text);
}

bool WaitForQtDisk(QWidget* parent, const QString& text, const std::function<bool()>& finished) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("DiskWaitDialog"));
  dialog.setWindowTitle(QApplication::applicationName());
  dialog.setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(text, &dialog);
  label->setObjectName(QStringLiteral("DiskWaitText"));
  layout->addWidget(label);
  auto* busy = new QProgressBar(&dialog);
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  layout->addWidget(busy);
  auto* giveUp = new QPushButton(QCoreApplication::translate("uFileHandling", "Nicht mehr warten"), &dialog);
  giveUp->setObjectName(QStringLiteral("GiveUpButton"));
  giveUp->setAutoDefault(false);
  layout->addWidget(giveUp, 0, Qt::AlignRight);
  QObject::connect(giveUp, &QPushButton::clicked, &dialog, &QDialog::reject);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (finished()) dialog.accept();
  });
  poll.start(50);
  if (finished()) return true;
  return dialog.exec() == QDialog::Accepted || finished();
}

// ---------------------------------------------------------------------------

TFileHandling::TFileHandling(TFileLoad& loader, TFileHandlingHooks hooks, QWidget* parent)
    : RunDialog(RunQtFileDialog), ShowMessage(ShowQtMessage), AskSaveChanges(AskQtSaveChanges),
      AskReplace(AskQtReplace), WaitForDisk(WaitForQtDisk), m_loader(loader), m_hooks(std::move(hooks)), m_parent(parent) {
  const QString startDir = QDir::currentPath();
  OpenDialog.Title = QCoreApplication::translate("TFileHandling", "Öffnen");
  OpenDialog.Filter = QtFileFilter(translated(kOpenFilter).toStdString());
  OpenDialog.InitialDir = startDir;
  SaveDialog.Title = QCoreApplication::translate("TFileHandling", "Speichern unter");
  SaveDialog.Filter = QtFileFilter(translated(kSaveFilter).toStdString());
  SaveDialog.InitialDir = startDir;
  SaveDialog.DefaultSuffix = QStringLiteral("pult");
  SaveDialog.ForSaving = true;
  m_loader.ShowMessage = [this](std::string_view text) { call(ShowMessage, m_parent.data(), fromUtf8(text)); };
  // Save failures name their reasons in the user's language.
  InstallRecTranslation();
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

void TFileHandling::ClearProject(bool showSheet) {
  // No receive thread may work on what is taken down here.
  call(m_hooks.Disconnect);
  call(m_hooks.ClearMarks);
  call(m_hooks.HideListing);
  call(m_hooks.SetDashboardVisible, false);
  call(m_hooks.DeleteAllPorts);
  DeleteAllInstruments();
  if (showSheet) call(m_hooks.SetDashboardVisible, true);
  m_loader.ProjectFileName.clear();
  m_loader.NumberSeparator = '\0';
}

void TFileHandling::New() {
  if (!MayDiscardProject()) return;
  ClearProject();
  call(m_hooks.ProjectReplaced);
  TakeProjectSnapshot();
  call(m_hooks.ProjectFileChanged);
  call(m_hooks.SelectEditMode);
}

void TFileHandling::WriteProject(std::ostream& out) {
  std::vector<TFLSaveItem> ports;
  if (m_hooks.Ports) ports = m_hooks.Ports();
  std::vector<TFLSaveItem> instruments;
  instruments.reserve(ElementList().size());
  for (TPXElement* e : ElementList()) instruments.push_back({e, e->PXFileLoadSet, e->IsChild});
  (void)m_loader.SaveToStream(out, ports, instruments);
}

std::string TFileHandling::ProjectText() {
  // Quiet: an instrument without a section is reported when it is saved.
  auto message = std::exchange(m_loader.ShowMessage, [](std::string_view) {});
  std::ostringstream text;
  WriteProject(text);
  m_loader.ShowMessage = std::move(message);
  return std::move(text).str();
}

bool TFileHandling::MayDiscardProject() {
  if (!CheckProjectChanged()) return true;
  const std::string& name = m_loader.ProjectFileName;
  const QString text = name.empty() ? translated(kSaveChangesNoFile)
                                    : translated(kSaveChangesQuestion)
                                          .arg(QFileInfo(QString::fromStdString(name)).fileName());
  const TSaveChangesAnswer answer = AskSaveChanges ? AskSaveChanges(m_parent.data(), text) : TSaveChangesAnswer::Cancel;
  switch (answer) {
    case TSaveChangesAnswer::Save: return Save();
    case TSaveChangesAnswer::Discard: return true;
    case TSaveChangesAnswer::Cancel: break;
  }
  return false;
}

TFileDialogSettings TFileHandling::InProjectDir(const TFileDialogSettings& settings) const {
  TFileDialogSettings s = settings;
  if (!ProjectDir.empty()) s.InitialDir = QString::fromStdString(ProjectDir);
  return s;
}

void TFileHandling::Open() {
  QString chosen;
  if (!RunDialog || !RunDialog(m_parent.data(), InProjectDir(OpenDialog), chosen)) return;
  OpenFile(chosen);
}

void TFileHandling::ReportOpenError(const QString& fileName, const QString& reason) {
  QString text = translated(kOpenError) + QLatin1Char('\n') + QDir::toNativeSeparators(fileName);
  if (!reason.isEmpty()) text += QStringLiteral(": ") + reason;
  call(ShowMessage, m_parent.data(), text);
}

QString TFileHandling::NoProjectReason(std::string_view bytes) const {
  // The loader's rule, without making anything: text in which not one known
  // section begins is no project; an empty file is an empty project.
  bool text = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line[0] == 'P' &&
        m_loader.FindSet(line.substr(0, std::min(line.size(), TFLSet::kMaxNameLength))) != nullptr)
      return {};
    if (!text)
      text = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 33; });
    at = end + 1;
  }
  return text ? QCoreApplication::translate("uFileHandling", "Die Datei enthält kein Pultora-Projekt.") : QString();
}

bool TFileHandling::WaitForDiskJob(TDiskJob& job, const QString& waitText) {
  if (job.WaitFor(kDiskPatience)) return true;
  if (WaitForDisk) (void)WaitForDisk(m_parent.data(), waitText, [&job] { return job.Finished(); });
  if (job.Finished()) return true;
  // Given up: the job goes on alone and undoes what it can.
  job.Abandon();
  return false;
}

bool TFileHandling::ReadProject(const QString& fileName, std::string& bytes, QString& reason) {
  struct TRead {
    std::string Bytes;
    TProjectRead Result = TProjectRead::Unreadable;
  };
  auto read = std::make_shared<TRead>();
  TDiskJob job([read, name = fileName.toStdString()](const std::atomic<bool>& abandoned) {
    read->Result = ReadProjectFile(name, read->Bytes, &abandoned);
    return read->Result == TProjectRead::Ok;
  });
  const QString shown = QFileInfo(fileName).fileName();
  if (!WaitForDiskJob(job, translated(kOpenWaiting).arg(shown))) return false;
  reason = readFailure(read->Result);
  if (reason.isEmpty()) {
    reason = NoProjectReason(read->Bytes);
    bytes = std::move(read->Bytes);
  }
  return true;
}

void TFileHandling::OpenFile(const QString& fileName) {
  // Read whole before anything of the current project is touched: a file
  // that cannot be read, or is no project, leaves everything as it was, and
  // a disk that stops answering holds up nothing but this command.
  std::string bytes;
  QString reason;
  if (!ReadProject(fileName, bytes, reason)) return;
  if (!reason.isEmpty()) {
    Recent.Remove(fileName);
    ReportOpenError(fileName, reason);
    return;
  }
  if (!MayDiscardProject()) return;
  // Instruments placed on a hidden sheet cost no repaint bookkeeping against
  // every sibling already there; the sheet is shown once, complete.
  ClearProject(false);
  // Absolute, so the project's folder stays the same whatever the working folder.
  m_loader.ProjectFileName = QFileInfo(fileName).absoluteFilePath().toStdString();
  ProjectDir = ExtractProjectDir(m_loader.ProjectFileName);
  if (m_loader.BeforeLoad) m_loader.BeforeLoad();
  (void)m_loader.LoadFromBytes(bytes);
  // Nothing but blanks: an empty project, which the user would otherwise
  // take for a file that was not read at all.
  const bool empty =
      std::none_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 33; });
  bytes = std::string();
  call(m_hooks.SetDashboardVisible, true);
  call(m_hooks.ProjectReplaced);
  Recent.Add(fileName);
  TakeProjectSnapshot();
  call(m_hooks.ProjectFileChanged);
  call(m_hooks.SelectEditMode);
  if (empty) call(ShowMessage, m_parent.data(), translated(kEmptyFileOpened).arg(QFileInfo(fileName).fileName()));
}

void TFileHandling::OpenRecent(const QString& fileName) { OpenFile(fileName); }

bool TFileHandling::SaveToProjectFile(const std::string& fileName) {
  std::ostringstream stream;
  WriteProject(stream);
  // Shared with the job, which may outlive this call on a disk that hangs.
  struct TSave {
    std::string Text;
    int Errno = 0;
  };
  auto save = std::make_shared<TSave>();
  save->Text = std::move(stream).str();
  TDiskJob job([save, fileName](const std::atomic<bool>& abandoned) {
    return WriteProjectFile(fileName, save->Text, &abandoned, &save->Errno);
  });
  const QString shown = QFileInfo(QString::fromStdString(fileName)).fileName();
  // Given up on: the project stays unsaved, as the question said.
  if (!WaitForDiskJob(job, translated(kSaveWaiting).arg(shown))) return false;
  if (!job.Result()) {
    // The reason as the recorder and the chart name it.
    call(ShowMessage, m_parent.data(),
         translated(kSaveFailed).arg(QString::fromStdString(RecErrorReason(save->Errno))));
    return false;
  }
  TakeProjectSnapshot();
  call(m_hooks.ProjectSaved);
  Recent.Add(QString::fromStdString(fileName));
  return true;
}

bool TFileHandling::SaveAs() {
  TFileDialogSettings settings = InProjectDir(SaveDialog);
  const TSaveNameRequest request{settings.Title, settings.Filter, settings.InitialDir, settings.DefaultSuffix};
  const QString chosen = ChooseSaveName(
      m_parent.data(), request,
      [this, &settings](QWidget* parent, const TSaveNameRequest& again) {
        // After "Nein" the dialog opens again in the folder of that file.
        const QFileInfo proposal(again.Proposal);
        settings.InitialDir = proposal.isFile() ? proposal.absolutePath() : again.Proposal;
        QString name;
        return RunDialog && RunDialog(parent, settings, name) ? name : QString();
      },
      [this](QWidget* parent, const QString&, const QString& text) { return AskReplace && AskReplace(parent, text); });
  if (chosen.isEmpty()) return false;
  // The project takes the new name only once its file exists: a failed save
  // leaves name, folder, title and recent list aimed at the old file.
  const std::string fileName = chosen.toStdString();
  if (!SaveToProjectFile(fileName)) return false;
  m_loader.ProjectFileName = fileName;
  ProjectDir = ExtractProjectDir(m_loader.ProjectFileName);
  call(m_hooks.ProjectFileChanged);
  return true;
}

bool TFileHandling::Save() {
  if (m_loader.ProjectFileName.empty()) return SaveAs();
  return SaveToProjectFile(m_loader.ProjectFileName);
}
