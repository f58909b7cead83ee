#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Version, date, licence and author notes of the program.
class TFormAbout : public QWidget {
  Q_OBJECT
 public:
  explicit TFormAbout(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* LanguageButton = nullptr;

 public slots:
  void Button1Click();
  void LanguageButtonClick();
};
