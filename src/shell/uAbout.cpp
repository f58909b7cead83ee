#include "uAbout.h"

#include "uLanguage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const char* const kNotes[] = {
    "Version: V0.36",
    "Datum: 12.03.2016",
    "",
    "Lizenz",
    "Pultora darf kostenlos benutzt werden. Wer das Programm weitergibt, gibt es",
    "vollständig und zusammen mit diesen Hinweisen weiter.",
    "",
    "Haftung",
    "Das Programm wird so bereitgestellt, wie es ist, ohne jede Gewähr für",
    "Richtigkeit, Vollständigkeit oder Eignung für einen bestimmten Zweck.",
    "Für Schäden an Geräten, Anlagen oder Daten, die aus seiner Benutzung",
    "entstehen, wird keine Haftung übernommen. Angezeigte Messwerte ersetzen",
    "keine geeichte Messung; sicherheitsrelevante Vorgänge dürfen nicht allein",
    "von dieser Anzeige abhängen.",
    "",
    "Autoren",
    "Geschrieben von den Entwicklern von Pultora. Fehlerberichte und Wünsche",
    "sind willkommen.",
};

}  // namespace

TFormAbout::TFormAbout(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("Über Pultora"));
  resize(700, 437);

  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Pultora V0.36 (Vorversion)"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  Label1->setFont(bold);
  layout->addWidget(Label1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QStringList lines;
  for (const char* line : kNotes) lines << QString::fromUtf8(line);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
  Memo1->setReadOnly(true);
  layout->addWidget(Memo1, 1);

  auto* buttons = new QHBoxLayout;
  // Named in both languages: it is the way back for a user who cannot read
  // the one the program shows.
  LanguageButton = new QPushButton(QStringLiteral("Sprache / Language"), this);
  LanguageButton->setObjectName(QStringLiteral("LanguageButton"));
  buttons->addWidget(LanguageButton);
  buttons->addStretch(1);
  Button1 = new QPushButton(QStringLiteral("Schließen"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  buttons->addWidget(Button1);
  layout->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TFormAbout::Button1Click);
  connect(LanguageButton, &QPushButton::clicked, this, &TFormAbout::LanguageButtonClick);
}

void TFormAbout::Button1Click() { close(); }

void TFormAbout::LanguageButtonClick() {
  TLanguageDialog dialog(this);
  dialog.exec();
}
