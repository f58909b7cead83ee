#pragma once

#include <QString>

#include <functional>

class QWidget;

// What a save dialog asks for: its caption and filter, the proposed file (a
// folder, or a folder with a proposed name) and the suffix the program's
// files of this kind carry (".png"), given to a name typed without one.
struct TSaveNameRequest {
  QString Caption;
  QString Filter;
  QString Proposal;
  QString Suffix;
};

// Shows a save dialog once: the name as chosen, or empty when cancelled.
using TSaveDialogRun = std::function<QString(QWidget* parent, const TSaveNameRequest& request)>;
// Whether the existing file that `text` names may be replaced.
using TReplaceQuestion = std::function<bool(QWidget* parent, const QString& caption, const QString& text)>;

// The platform's save dialog; it never asks about replacing itself, since
// the name it returns may still get its suffix.
QString RunQtSaveDialog(QWidget* parent, const TSaveNameRequest& request);
// "„x“ existiert bereits. Soll die Datei ersetzt werden?" with "Ja" and
// "Nein"; "Nein" is the default.
bool AskQtReplaceFile(QWidget* parent, const QString& caption, const QString& text);
// The question's text for the file `fileName`.
QString ReplaceQuestionText(const QString& fileName);
// `name` with `suffix` when it has none ("Sinus" and "Sinus." give "Sinus.png").
QString WithSaveSuffix(const QString& name, const QString& suffix);

// Every save dialog of the program goes through here, so the question about
// an existing file is asked for the name that will really be written, suffix
// included. "Nein" shows the dialog again at that file. A folder is never
// asked about: the write to it fails and its caller reports that. Returns the
// name to write, or empty when the user cancelled.
QString ChooseSaveName(QWidget* parent, TSaveNameRequest request, const TSaveDialogRun& run = RunQtSaveDialog,
                       const TReplaceQuestion& ask = AskQtReplaceFile);
