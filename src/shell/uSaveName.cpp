/*
 * Picks the file name a save will write to. ChooseSaveName loops over a dialog run and a replace
 * question, both passed in as functions, so the Qt dialog and message box can be swapped for
 * others. Each round adds the default suffix to the chosen name before checking whether that file
 * exists, so the question names the file that will really be written. Declining reopens the dialog
 * at that file.
 */
#include "uSaveName.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

QString RunQtSaveDialog(QWidget* parent, const TSaveNameRequest& request) {
  QFileDialog dialog(parent, request.Caption, request.Proposal, request.Filter);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Cancelling, or accepting with nothing selected, gives the empty string that ChooseSaveName
  // reads as a cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

QString ReplaceQuestionText(const QString& fileName) {
  // Only the file part of the path is shown: for "Daten/Sinus.png" the text names „Sinus.png“.
  return QCoreApplication::translate("uSaveName", "„%1“ existiert bereits.\nSoll die Datei ersetzt werden?")
      .arg(QFileInfo(fileName).fileName());
}

bool AskQtReplaceFile(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("ReplaceQuestion"));
  QPushButton* yes = box.addButton(QCoreApplication::translate("uSaveName", "Ja"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QCoreApplication::translate("uSaveName", "Nein"), QMessageBox::NoRole);
  // Replacing is what needs the deliberate choice.
  box.setDefaultButton(no);
  // Escape and closing the box both count as "Nein", so only an explicit click on "Ja" returns
  // true.
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

QString WithSaveSuffix(const QString& name, const QString& suffix) {
  // A name that already has any suffix, such as "Sinus.txt" when the suffix is ".png", is kept as
  // typed.
  if (name.isEmpty() || suffix.isEmpty() || !QFileInfo(name).suffix().isEmpty()) return name;
  QString bare = suffix.startsWith(QLatin1Char('.')) ? suffix.mid(1) : suffix;
  return name.endsWith(QLatin1Char('.')) ? name + bare : name + QLatin1Char('.') + bare;
}

QString ChooseSaveName(QWidget* parent, TSaveNameRequest request, const TSaveDialogRun& run,
                       const TReplaceQuestion& ask) {
  if (!run) return {};
  for (;;) {
    const QString chosen = run(parent, request);
    if (chosen.isEmpty()) return {};
    // A folder is never replaced: writing to it fails, and the caller says so.
    if (QFileInfo(chosen).isDir()) return chosen;
    const QString name = WithSaveSuffix(chosen, request.Suffix);
    const QFileInfo info(name);
    if (info.isDir() || !info.exists()) return name;
    if (ask && ask(parent, request.Caption, ReplaceQuestionText(name))) return name;
    // "Nein": back to the dialog, at the file not to be replaced.
    request.Proposal = info.absoluteFilePath();
  }
}
