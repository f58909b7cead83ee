#pragma once

#include "uPropertyEditor.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

// The filled rectangle that shows a colour in a row; a click opens a dialog.
class TSwatch : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kOutline = 0xB3ADAB;
  static constexpr uint32_t kInitialFill = 0x4080FF;
  explicit TSwatch(QWidget* parent);
  void SetColor(uint32_t color);
  uint32_t Color() const { return m_color; }
  // Several instruments with different colours: no colour is shown until
  // one is set.
  void SetMixed();
  bool Mixed() const { return m_mixed; }

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  uint32_t m_color = kInitialFill;
  bool m_mixed = false;
  bool m_pressed = false;
};

// The 28 x 28 button with the right-pointing chevron that opens a row's dialog.
class TArrowButton : public QPushButton {
  Q_OBJECT
 public:
  explicit TArrowButton(QWidget* parent);
};

// Section title in bold.
class TEEETitel : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEETitel(TPropertyEditorRegistry& registry);
  static TEEETitel* AddRow(TPropertyEditorRegistry& registry, const QString& title);
  QLabel* Label;
};

// A 1-pixel silver separator.
class TEEELinie : public TEEEintrag {
  Q_OBJECT
 public:
  static constexpr uint32_t kLineColor = 0xC0C0C0;
  explicit TEEELinie(TPropertyEditorRegistry& registry);
  static TEEELinie* AddRow(TPropertyEditorRegistry& registry);
  QWidget* Line;
};

// One text, committed as typed.
class TEEEZeichenfeld : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEZeichenfeld(TPropertyEditorRegistry& registry);
  static TEEEZeichenfeld* AddRow(TPropertyEditorRegistry& registry, const QString& label,
                                 TEEBinding<std::string> text);
  void Load(TPXElement& Element) override;
  QLabel* Label;
  TRowEdit* Edit;

 private:
  TEEBinding<std::string> m_text;
};

// One text and one flag: the edit commits when editing is done, the check
// box at every change.
class TEEEZeichenUAuswahl : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEZeichenUAuswahl(TPropertyEditorRegistry& registry);
  static TEEEZeichenUAuswahl* AddRow(TPropertyEditorRegistry& registry, const QString& label,
                                     const QString& checkCaption, TEEBinding<std::string> text,
                                     TEEBinding<bool> flag);
  void Load(TPXElement& Element) override;
  QLabel* Label;
  TRowEdit* Edit;
  QCheckBox* CheckBox;

 protected:
  void SetBindings(TEEBinding<std::string> text, TEEBinding<bool> flag);
  void SetRowColor(uint32_t rowColor);

 private:
  void EditDone(QObject* Sender);
  TEEBinding<std::string> m_text;
  TEEBinding<bool> m_flag;
};

// The input formula and whether the caption shows it.
class TEEEEingangUAuswahl : public TEEEZeichenUAuswahl {
  Q_OBJECT
 public:
  static constexpr uint32_t kRowColor = 0xFEEDDC;
  explicit TEEEEingangUAuswahl(TPropertyEditorRegistry& registry);
  static TEEEEingangUAuswahl* AddRow(TPropertyEditorRegistry& registry, TEEBinding<std::string> text,
                                     TEEBinding<bool> flag);
  QLabel* EqualsLabel;
};

// The output channel and whether the caption shows it.
class TEEEAusgangUAuswahl : public TEEEZeichenUAuswahl {
  Q_OBJECT
 public:
  static constexpr uint32_t kRowColor = 0xFEEDDC;
  explicit TEEEAusgangUAuswahl(TPropertyEditorRegistry& registry);
  static TEEEAusgangUAuswahl* AddRow(TPropertyEditorRegistry& registry, TEEBinding<std::string> text,
                                     TEEBinding<bool> flag);
  QLabel* ArrowLabel;
};

// An input text without a show flag.
class TEEEEingang : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEEingang(TPropertyEditorRegistry& registry);
  static TEEEEingang* AddRow(TPropertyEditorRegistry& registry, TEEBinding<std::string> text);
  void Load(TPXElement& Element) override;
  QLabel* Label;
  QLabel* EqualsLabel;
  TRowEdit* Edit;

 private:
  TEEBinding<std::string> m_text;
};

// Two numbers side by side with their own captions; only the field that
// reported editing done is written.
class TEEEPaarFeld : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEPaarFeld(TPropertyEditorRegistry& registry);
  QLabel* Label0;
  QLabel* Label1;
  TRowEdit* Edit1;
  QLabel* Label2;
  TRowEdit* Edit2;

 protected:
  void Captions(const QString& title, const QString& first, const QString& second);
  virtual void EditDone(QObject* Sender) = 0;
};

// Two integers; invalid text stays in its field.
class TEEEIntPaar : public TEEEPaarFeld {
  Q_OBJECT
 public:
  using TEEEPaarFeld::TEEEPaarFeld;
  static TEEEIntPaar* AddRow(TPropertyEditorRegistry& registry, const QString& title, const QString& first,
                             const QString& second, TEEBinding<int32_t> value1, TEEBinding<int32_t> value2);
  void Load(TPXElement& Element) override;

 protected:
  void EditDone(QObject* Sender) override;

 private:
  TEEBinding<int32_t> m_value1;
  TEEBinding<int32_t> m_value2;
};

// Two reals; after every commit both fields show what the instrument stored.
class TEEERealPaar : public TEEEPaarFeld {
  Q_OBJECT
 public:
  using TEEEPaarFeld::TEEEPaarFeld;
  static TEEERealPaar* AddRow(TPropertyEditorRegistry& registry, const QString& title, const QString& first,
                              const QString& second, TEEBinding<double> value1, TEEBinding<double> value2);
  void Load(TPXElement& Element) override;

 protected:
  void EditDone(QObject* Sender) override;

 private:
  TEEBinding<double> m_value1;
  TEEBinding<double> m_value2;
};

// One number; a valid commit shows the stored value again.
class TEEEEinfachFeld : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEEinfachFeld(TPropertyEditorRegistry& registry);
  QLabel* Label;
  TRowEdit* Edit;

 protected:
  virtual void EditDone(QObject* Sender) = 0;
};

class TEEEIntFeld : public TEEEEinfachFeld {
  Q_OBJECT
 public:
  using TEEEEinfachFeld::TEEEEinfachFeld;
  static TEEEIntFeld* AddRow(TPropertyEditorRegistry& registry, const QString& title, TEEBinding<int32_t> value);
  void Load(TPXElement& Element) override;

 protected:
  void EditDone(QObject* Sender) override;

 private:
  TEEBinding<int32_t> m_value;
};

class TEEERealFeld : public TEEEEinfachFeld {
  Q_OBJECT
 public:
  using TEEEEinfachFeld::TEEEEinfachFeld;
  static TEEERealFeld* AddRow(TPropertyEditorRegistry& registry, const QString& title, TEEBinding<double> value);
  void Load(TPXElement& Element) override;

 protected:
  void EditDone(QObject* Sender) override;

 private:
  TEEBinding<double> m_value;
};

// Two numbers committed together from either field; no reload.
class TEEEDoppelFeld : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEDoppelFeld(TPropertyEditorRegistry& registry);
  QLabel* Label1;
  QLabel* Label2;
  TRowEdit* Edit1;
  TRowEdit* Edit2;

 protected:
  virtual void EditDone(QObject* Sender) = 0;
};

class TEEEIntDoppel : public TEEEDoppelFeld {
  Q_OBJECT
 public:
  using TEEEDoppelFeld::TEEEDoppelFeld;
  static TEEEIntDoppel* AddRow(TPropertyEditorRegistry& registry, const QString& first, const QString& second,
                               TEEBinding<int32_t> value1, TEEBinding<int32_t> value2);
  void Load(TPXElement& Element) override;

 protected:
  void EditDone(QObject* Sender) override;

 private:
  TEEBinding<int32_t> m_value1;
  TEEBinding<int32_t> m_value2;
};

class TEEERealDoppel : public TEEEDoppelFeld {
  Q_OBJECT
 public:
  using TEEEDoppelFeld::TEEEDoppelFeld;
  static TEEERealDoppel* AddRow(TPropertyEditorRegistry& registry, const QString& first, const QString& second,
                                TEEBinding<double> value1, TEEBinding<double> value2);
  void Load(TPXElement& Element) override;

 protected:
  void EditDone(QObject* Sender) override;

 private:
  TEEBinding<double> m_value1;
  TEEBinding<double> m_value2;
};

// A colour as text, as swatch, and through the colour dialog.
class TEEEFarbe : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEFarbe(TPropertyEditorRegistry& registry);
  static TEEEFarbe* AddRow(TPropertyEditorRegistry& registry, const QString& title, TEEBinding<uint32_t> color);
  void Load(TPXElement& Element) override;
  // The colour the dialog opens with.
  uint32_t DialogColor() const { return m_dialogColor; }
  QLabel* Label;
  TRowEdit* Edit;
  TSwatch* Swatch;
  TArrowButton* ArrowButton;

 private:
  void EditDone();
  void OpenDialog();
  TEEBinding<uint32_t> m_color;
  uint32_t m_dialogColor = TSwatch::kInitialFill;
};

// A font: name and size fields, the colour swatch, the font dialog.
class TEEEFont : public TEEEintrag {
  Q_OBJECT
 public:
  // The platform's "default" colour a font may report; shown as black.
  static constexpr uint32_t kDefaultFontColor = 0x20000000;
  explicit TEEEFont(TPropertyEditorRegistry& registry);
  static TEEEFont* AddRow(TPropertyEditorRegistry& registry, const QString& title, TEEBinding<TPXFont> font);
  void Load(TPXElement& Element) override;
  // The font the dialogs work on and the setter receives.
  const TPXFont& DialogFont() const { return m_dialogFont; }
  QLabel* Label;
  TRowEdit* NameEdit;
  TRowEdit* SizeEdit;
  TSwatch* Swatch;
  TArrowButton* ArrowButton;

 private:
  void EditDone();
  void OpenFontDialog();
  void OpenColorDialog();
  void ShowSwatch();
  // Changes each bound instrument's own font as `edit` says, as one change.
  void mergeFont(const std::function<void(TPXFont&)>& edit);
  TEEBinding<TPXFont> m_font;
  TPXFont m_dialogFont;
};

// One flag as a check box, committed at every change.
class TEEEAuswahlFeld : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEAuswahlFeld(TPropertyEditorRegistry& registry);
  static TEEEAuswahlFeld* AddRow(TPropertyEditorRegistry& registry, const QString& label,
                                 const QString& checkCaption, TEEBinding<bool> flag);
  void Load(TPXElement& Element) override;
  QLabel* Label;
  QCheckBox* CheckBox;

 protected:
  virtual void EditDone(QObject* Sender);

 private:
  TEEBinding<bool> m_flag;
};

// A fixed description text of a given height; it takes no focus.
class TEEEBeschreibung : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEBeschreibung(TPropertyEditorRegistry& registry);
  static TEEEBeschreibung* AddRow(TPropertyEditorRegistry& registry, int Height, const QString& Text);
  QPlainTextEdit* Memo;
};

// A file name; files in the project's directory are kept by bare name.
class TEEEDateiauswahl : public TEEEintrag {
  Q_OBJECT
 public:
  explicit TEEEDateiauswahl(TPropertyEditorRegistry& registry);
  static TEEEDateiauswahl* AddRow(TPropertyEditorRegistry& registry, const QString& title,
                                  TEEBinding<std::string> fileName);
  void Load(TPXElement& Element) override;
  // The directory the file dialog opens in.
  const QString& InitialDir() const { return m_initialDir; }
  QLabel* Label;
  TRowEdit* Edit;
  TArrowButton* ArrowButton;

 private:
  void EditDone();
  void OpenDialog();
  TEEBinding<std::string> m_fileName;
  QString m_initialDir;
};
