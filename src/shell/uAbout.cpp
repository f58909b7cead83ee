/*
 * Builds the about window by hand: a bold title label, a read-only text with the version, licence,
 * liability and author notes, and a row with a language button and a close button, each wired to
 * its slot.
 */
#include "uAbout.h"

#include "uLanguage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Qt::Window makes this a top-level window of its own, even when a parent is given.
TFormAbout::TFormAbout(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(tr("Über Pultora"));
  resize(700, 437);

  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(tr("Pultora V0.36 (Vorversion)"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  // The title is 1.3 times the default point size, so 9 pt becomes 11.7 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  Label1->setFont(bold);
  layout->addWidget(Label1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  // One text, so that a translation may break its lines where its own words need it.
  Memo1->setPlainText(
      tr("Version: V0.36\n"
         "Datum: 12.03.2016\n"
         "\n"
         "Lizenz\n"
         "Pultora darf kostenlos benutzt werden. Wer das Programm weitergibt, gibt es\n"
         "vollständig und zusammen mit diesen Hinweisen weiter.\n"
         "\n"
         "Haftung\n"
         "Das Programm wird so bereitgestellt, wie es ist, ohne jede Gewähr für\n"
         "Richtigkeit, Vollständigkeit oder Eignung für einen bestimmten Zweck.\n"
         "Für Schäden an Geräten, Anlagen oder Daten, die aus seiner Benutzung\n"
         "entstehen, wird keine Haftung übernommen. Angezeigte Messwerte ersetzen\n"
         "keine geeichte Messung; sicherheitsrelevante Vorgänge dürfen nicht allein\n"
         "von dieser Anzeige abhängen.\n"
         "\n"
         "Autoren\n"
         "Geschrieben von den Entwicklern von Pultora. Fehlerberichte und Wünsche\n"
         "sind willkommen."));
  // Added with stretch factor 1, so the text takes the height the window gains when it is
  // enlarged, while the label and the button row keep theirs.
  Memo1->setReadOnly(true);
  layout->addWidget(Memo1, 1);

  auto* buttons = new QHBoxLayout;
  // Named in both languages: it is the way back for a user who cannot read
  // the one the program shows.
  LanguageButton = new QPushButton(QStringLiteral("Sprache / Language"), this);
  LanguageButton->setObjectName(QStringLiteral("LanguageButton"));
  buttons->addWidget(LanguageButton);
  buttons->addStretch(1);
  Button1 = new QPushButton(tr("Schließen"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TFormAbout::Button1Click);
  connect(LanguageButton, &QPushButton::clicked, this, &TFormAbout::LanguageButtonClick);
}

// Without a delete-on-close attribute, close only hides the window; the context owns it and it can
// be shown again.
void TFormAbout::Button1Click() { close(); }

void TFormAbout::LanguageButtonClick() {
  // The dialog is modal and lives on the stack, so it is destroyed when exec returns.
  TLanguageDialog dialog(this);
  dialog.exec();
}
