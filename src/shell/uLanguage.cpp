#include "uLanguage.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr const char* kLanguageKey = "ui/language";

// What is installed now, so that a second install replaces and does not stack.
struct TInstalled {
  std::unique_ptr<QTranslator> Program;
  std::unique_ptr<QTranslator> Qt;
  TLanguage Language = TLanguage::German;
};

TInstalled& installed() {
  static TInstalled state;
  return state;
}

QSettings userSettings() { return QSettings(QStringLiteral("Pultora"), QStringLiteral("Pultora")); }

}  // namespace

TLanguage ChosenLanguage() {
  const QString code = userSettings().value(QLatin1String(kLanguageKey)).toString();
  return code == QLatin1String("en") ? TLanguage::English : TLanguage::German;
}

void StoreChosenLanguage(TLanguage language) {
  userSettings().setValue(QLatin1String(kLanguageKey), LanguageCode(language));
}

QString LanguageCode(TLanguage language) {
  return language == TLanguage::English ? QStringLiteral("en") : QStringLiteral("de");
}

bool InstallTranslations(TLanguage language) {
  RemoveTranslations();
  TInstalled& state = installed();
  state.Language = language;
  bool complete = true;

  // Qt's own texts are English at their source, so German needs them too:
  // without them a German program asks "Look in" and "Cancel".
  auto qt = std::make_unique<QTranslator>();
  if (qt->load(QStringLiteral("qtbase_") + LanguageCode(language),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(qt.get());
    state.Qt = std::move(qt);
  } else if (language != TLanguage::English) {
    complete = false;
  }

  if (language == TLanguage::English) {
    auto program = std::make_unique<QTranslator>();
    if (program->load(QStringLiteral(":/i18n/pultora_en.qm"))) {
      QCoreApplication::installTranslator(program.get());
      state.Program = std::move(program);
    } else {
      complete = false;
    }
  }
  return complete;
}

void RemoveTranslations() {
  TInstalled& state = installed();
  if (state.Program) QCoreApplication::removeTranslator(state.Program.get());
  if (state.Qt) QCoreApplication::removeTranslator(state.Qt.get());
  state.Program.reset();
  state.Qt.reset();
  state.Language = TLanguage::German;
}

// ---------------------------------------------------------------------------

TLanguageDialog::TLanguageDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LanguageDialog"));
  // Both names, whatever the language: whoever opens this may not read the
  // one the program shows now.
  setWindowTitle(QStringLiteral("Sprache / Language"));

  auto* layout = new QVBoxLayout(this);
  // The dialog follows its contents: the note appears after the dialog has
  // been laid out and must be read whole in either language.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  German = new QRadioButton(QStringLiteral("Deutsch"), this);
  German->setObjectName(QStringLiteral("German"));
  English = new QRadioButton(QStringLiteral("English"), this);
  English->setObjectName(QStringLiteral("English"));
  layout->addWidget(German);
  layout->addWidget(English);
  (ChosenLanguage() == TLanguage::English ? English : German)->setChecked(true);

  auto* note = new QLabel(this);
  note->setObjectName(QStringLiteral("Note"));
  // Its lines are broken where each language's sentence ends.
  note->setWordWrap(false);
  layout->addWidget(note);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  const auto choose = [this, note](TLanguage language) {
    Choose(language);
    note->setText(language == installed().Language ? QString() : RestartNote());
  };
  connect(German, &QRadioButton::toggled, this, [choose](bool on) {
    if (on) choose(TLanguage::German);
  });
  connect(English, &QRadioButton::toggled, this, [choose](bool on) {
    if (on) choose(TLanguage::English);
  });
}

QString TLanguageDialog::RestartNote() {
  return QString::fromUtf8(
      "Die Sprache wechselt beim nächsten Start von Pultora.\n"
      "The language changes the next time Pultora starts.");
}

void TLanguageDialog::Choose(TLanguage language) { StoreChosenLanguage(language); }
