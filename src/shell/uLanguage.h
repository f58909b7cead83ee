#pragma once

#include <QDialog>
#include <QString>

class QCoreApplication;
class QRadioButton;

// The language the user reads the program in. German is the program's own
// and needs no translation of its texts; English comes from the translation
// built into the program. Only what is shown changes: file contents, the
// clipboard and what goes to devices are the same in every language.
enum class TLanguage { German, English };

// The user's choice on this machine, German unless English was chosen: the
// system's locale does not decide, since the program has always been German.
TLanguage ChosenLanguage();
void StoreChosenLanguage(TLanguage language);

// Two-letter code of a language ("de", "en").
QString LanguageCode(TLanguage language);

// Puts the program's translation and Qt's own (standard buttons, file, colour
// and font dialogs) in place for the language. Called once, before the first
// window exists: texts are taken when the widgets are made. Returns false when
// a translation that should exist could not be loaded; the program then shows
// its German texts, which is what a user of an install without the Qt
// translations package would get anyway.
bool InstallTranslations(TLanguage language);
// Takes back what InstallTranslations put in place.
void RemoveTranslations();

// "Sprache / Language": the choice is written to the settings at once and
// takes effect on the next start; the dialog says so in both languages,
// since the reader may read only the one not yet shown.
class TLanguageDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TLanguageDialog(QWidget* parent = nullptr);

  QRadioButton* German = nullptr;
  QRadioButton* English = nullptr;

  // The text shown once a language other than the running one is chosen.
  static QString RestartNote();

 private:
  void Choose(TLanguage language);
};
