/*
 * Implements the row classes of the property listings and the colour swatch and arrow button they
 * use. Each row is made by a static AddRow that constructs it, which joins the listing under
 * construction, sets its captions and stores TEEBinding getter/setter pairs. Load reads an
 * instrument through the bindings into the widgets; when a field reports editing done, or a check
 * box, swatch or button is used, the row parses what is shown and writes it through set() or
 * CommitAll to every bound instrument. Most rows then call Reload, so the fields show what took
 * effect and text that fails to parse writes nothing.
 */
#include "uPropertyRows.h"

#include "project/uProjectDir.h"
#include "project/uProjectState.h"
#include "protocol/uConvert.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QDir>

#include <algorithm>
#include <type_traits>

namespace {

// Labels are aligned top-left; the object names "Label", "Label0" and "Label1" are what Caption
// looks up.
QLabel* makeLabel(QWidget* row, int x, int y, int w, int h, const QString& text, const char* name) {
  auto* label = new QLabel(text, row);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(x, y, w, h);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The initial text only fills the field until Load replaces it.
TRowEdit* makeEdit(QWidget* row, int x, int y, int w, int h, const QString& text, const char* name) {
  auto* edit = new TRowEdit(row, text);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(x, y, w, h);
  return edit;
}

QCheckBox* makeCheckBox(QWidget* row, int x, int y, int w, int h, const QString& text) {
  auto* box = new QCheckBox(text, row);
  box->setObjectName(QStringLiteral("CheckBox"));
  box->setGeometry(x, y, w, h);
  return box;
}

template <class V>
bool get(const TEEBinding<V>& binding, const TPXElement& element, V& value) {
  // False when the binding has no getter or the instrument is of another class; value is then left
  // as it was.
  return binding.Get && binding.Get(element, value);
}

// Writes the value through the row's binding to every bound instrument;
// each instrument's own listing's row holds the binding of its class.
template <class Row, class V>
void set(Row* row, TEEBinding<V> Row::*binding, const std::type_identity_t<V>& value) {
  // Each counterpart is cast to Row, which holds because Counterpart only returns rows of the same
  // dynamic class; that row's binding belongs to the instrument's own class.
  row->CommitAll([&](TEEEintrag& counterpart, TPXElement& element) {
    const TEEBinding<V>& b = static_cast<Row&>(counterpart).*binding;
    // A binding without a setter writes nothing.
    if (b.Set) b.Set(element, value);
  });
}

std::string toStd(const QString& text) { return text.toStdString(); }
QString toQ(const std::string& text) { return QString::fromStdString(text); }

bool parseInt(const QString& text, int32_t& value) {
  bool ok = false;
  // value changes only on success, so a rejected text leaves the caller's default in place.
  const int32_t v = DigitsToInt(toStd(text), ok);
  if (ok) value = v;
  return ok;
}

bool parseReal(const QString& text, double& value) {
  bool ok = false;
  // As with parseInt, value is set only when TextToReal reports success.
  const double v = TextToReal(toStd(text), ok);
  if (ok) value = v;
  return ok;
}

// The text RealToText gives also for values it calls invalid (NaN, INF), so
// that a field never shows an empty text for a stored value.
QString realText(double value) {
  bool ok = false;
  return toQ(RealToText(value, ok));
}

// Integers are shown in plain decimal.
QString intText(int32_t value) { return QString::number(value); }

// 28 x 28 white with a dark grey chevron pointing right.
QPixmap arrowGlyph() {
  QPixmap glyph(28, 28);
  glyph.fill(Qt::white);
  QPainter p(&glyph);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(77, 77, 77));
  pen.setWidthF(3.0);
  pen.setCapStyle(Qt::SquareCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  // The chevron's tip sits at the vertical middle of the 28-pixel pixmap.
  const QPointF chevron[] = {{11.0, 7.5}, {17.5, 14.0}, {11.0, 20.5}};
  p.drawPolyline(chevron, 3);
  return glyph;
}

// The swatch of a font shows black for the platform's default colour.
uint32_t visibleFontColor(uint32_t color) { return color == TEEEFont::kDefaultFontColor ? 0 : color; }

}  // namespace

// ---------------------------------------------------------------------------

TSwatch::TSwatch(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("Swatch")); }

// Setting a colour ends the mixed look.
void TSwatch::SetColor(uint32_t color) {
  m_color = color;
  m_mixed = false;
  update();
}

// Only the look changes; the stored colour is left as it was.
void TSwatch::SetMixed() {
  m_mixed = true;
  update();
}

void TSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Mixed: no fill, so only the outline marks the swatch.
  if (!m_mixed) p.fillRect(rect(), ToQColor(m_color));
  p.setPen(ToQColor(kOutline));
  // The rectangle is shrunk by one pixel so the outline's right and bottom edges fall inside the
  // widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TSwatch::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms a click; accepting the press keeps it from travelling up to the row.
  m_pressed = event->button() == Qt::LeftButton;
  event->accept();
}

void TSwatch::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press and a left release inside the swatch; releasing outside it cancels.
  const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  m_pressed = false;
  event->accept();
  // The state is reset before the signal, since a slot may open a modal dialog.
  if (click) emit Clicked();
}

TArrowButton::TArrowButton(QWidget* parent) : QPushButton(parent) {
  setObjectName(QStringLiteral("ArrowButton"));
  const QPixmap glyph = arrowGlyph();
  setIcon(QIcon(glyph));
  // The 28-pixel glyph is drawn scaled to 22 pixels.
  setIconSize(QSize(22, 22));
}

// ---------------------------------------------------------------------------

TEEETitel::TEEETitel(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  // A title is a single bold label; its text is what arrangeRows saves and swaps for the count.
  Label = makeLabel(this, 10, 10, 200, 20, QString(), "Label");
  QFont bold = Label->font();
  bold.setBold(true);
  Label->setFont(bold);
}

TEEETitel* TEEETitel::AddRow(TPropertyEditorRegistry& registry, const QString& title) {
  auto* row = new TEEETitel(registry);
  row->Label->setText(title);
  return row;
}

// One pixel high and one pixel of advance, so a line takes no more space than it draws.
TEEELinie::TEEELinie(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 1, 1) {
  Line = new QWidget(this);
  Line->setObjectName(QStringLiteral("Line"));
  // The line runs from x 10 to 360, matching the right edge of the edit fields.
  Line->setGeometry(10, 0, 350, 1);
  Line->setAutoFillBackground(true);
  QPalette pal = Line->palette();
  pal.setColor(QPalette::Window, ToQColor(kLineColor));
  Line->setPalette(pal);
}

TEEELinie* TEEELinie::AddRow(TPropertyEditorRegistry& registry) { return new TEEELinie(registry); }

// ---------------------------------------------------------------------------

TEEEZeichenfeld::TEEEZeichenfeld(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  Label = makeLabel(this, 10, 10, 130, 20, tr("Zeichenfeld"), "Label");
  Edit = makeEdit(this, 140, 7, 220, 20, QStringLiteral("Input1"), "Edit");
  // The typed text goes to every bound instrument, then the field shows what each kept.
  connect(Edit, &TRowEdit::EditingDone, this, [this] {
    set(this, &TEEEZeichenfeld::m_text, toStd(Edit->text()));
    Reload();
  });
}

TEEEZeichenfeld* TEEEZeichenfeld::AddRow(TPropertyEditorRegistry& registry, const QString& label,
                                         TEEBinding<std::string> text) {
  auto* row = new TEEEZeichenfeld(registry);
  row->Label->setText(label);
  row->m_text = std::move(text);
  return row;
}

void TEEEZeichenfeld::Load(TPXElement& Element) {
  std::string text;
  // When the getter fails, the field keeps the text it had.
  if (get(m_text, Element, text)) Edit->setText(toQ(text));
}

// ---------------------------------------------------------------------------

TEEEZeichenUAuswahl::TEEEZeichenUAuswahl(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  Label = makeLabel(this, 10, 10, 130, 20, tr("Zeichenfeld"), "Label");
  Edit = makeEdit(this, 140, 7, 150, 20, QStringLiteral("Input1"), "Edit");
  CheckBox = makeCheckBox(this, 300, 9, 60, 20, tr("Aktiv"));
  // The field and the box share EditDone, which tells them apart by the sender.
  connect(Edit, &TRowEdit::EditingDone, this, [this] { EditDone(Edit); });
  connect(CheckBox, &QCheckBox::toggled, this, [this] { EditDone(CheckBox); });
}

TEEEZeichenUAuswahl* TEEEZeichenUAuswahl::AddRow(TPropertyEditorRegistry& registry, const QString& label,
                                                 const QString& checkCaption, TEEBinding<std::string> text,
                                                 TEEBinding<bool> flag) {
  auto* row = new TEEEZeichenUAuswahl(registry);
  row->Label->setText(label);
  row->CheckBox->setText(checkCaption);
  row->SetBindings(std::move(text), std::move(flag));
  return row;
}

void TEEEZeichenUAuswahl::SetBindings(TEEBinding<std::string> text, TEEBinding<bool> flag) {
  m_text = std::move(text);
  m_flag = std::move(flag);
}

// Auto-fill is needed for the palette's window colour to be painted behind the row.
void TEEEZeichenUAuswahl::SetRowColor(uint32_t rowColor) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(rowColor));
  setPalette(pal);
}

void TEEEZeichenUAuswahl::Load(TPXElement& Element) {
  std::string text;
  if (get(m_text, Element, text)) Edit->setText(toQ(text));
  bool flag = false;
  // A failed getter leaves the box as it was.
  if (get(m_flag, Element, flag)) {
    // Showing the stored flag is no change by the user.
    const QSignalBlocker quiet(CheckBox);
    CheckBox->setChecked(flag);
  }
}

// Only the control that changed is written; the other value of the instrument is left alone.
void TEEEZeichenUAuswahl::EditDone(QObject* Sender) {
  if (Sender == Edit)
    set(this, &TEEEZeichenUAuswahl::m_text, toStd(Edit->text()));
  else
    set(this, &TEEEZeichenUAuswahl::m_flag, CheckBox->isChecked());
  Reload();
}

TEEEEingangUAuswahl::TEEEEingangUAuswahl(TPropertyEditorRegistry& registry) : TEEEZeichenUAuswahl(registry) {
  Label->setText(tr("Eingang"));
  // The "=" sits between the caption and the field, at x 128.
  EqualsLabel = makeLabel(this, 128, 10, 8, 20, QStringLiteral("="), "EqualsLabel");
  CheckBox->setText(tr("Zeigen"));
  // Both subclasses paint their rows in kRowColor.
  SetRowColor(kRowColor);
}

TEEEEingangUAuswahl* TEEEEingangUAuswahl::AddRow(TPropertyEditorRegistry& registry, TEEBinding<std::string> text,
                                                 TEEBinding<bool> flag) {
  auto* row = new TEEEEingangUAuswahl(registry);
  row->SetBindings(std::move(text), std::move(flag));
  return row;
}

TEEEAusgangUAuswahl::TEEEAusgangUAuswahl(TPropertyEditorRegistry& registry) : TEEEZeichenUAuswahl(registry) {
  Label->setText(tr("Signalausgang"));
  // The "=>" sits just before the field, at x 118.
  ArrowLabel = makeLabel(this, 118, 10, 12, 20, QStringLiteral("=>"), "ArrowLabel");
  CheckBox->setText(tr("Zeigen"));
  SetRowColor(kRowColor);
}

TEEEAusgangUAuswahl* TEEEAusgangUAuswahl::AddRow(TPropertyEditorRegistry& registry, TEEBinding<std::string> text,
                                                 TEEBinding<bool> flag) {
  auto* row = new TEEEAusgangUAuswahl(registry);
  row->SetBindings(std::move(text), std::move(flag));
  return row;
}

// ---------------------------------------------------------------------------

TEEEEingang::TEEEEingang(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  Label = makeLabel(this, 10, 10, 130, 20, tr("Signaleingang"), "Label");
  // Same layout as the subclass of TEEEZeichenUAuswahl, without the box.
  EqualsLabel = makeLabel(this, 128, 10, 8, 20, QStringLiteral("="), "EqualsLabel");
  Edit = makeEdit(this, 140, 7, 220, 20, QStringLiteral("Input1"), "Edit");
  connect(Edit, &TRowEdit::EditingDone, this, [this] {
    set(this, &TEEEEingang::m_text, toStd(Edit->text()));
    Reload();
  });
}

TEEEEingang* TEEEEingang::AddRow(TPropertyEditorRegistry& registry, TEEBinding<std::string> text) {
  auto* row = new TEEEEingang(registry);
  row->m_text = std::move(text);
  return row;
}

void TEEEEingang::Load(TPXElement& Element) {
  std::string text;
  if (get(m_text, Element, text)) Edit->setText(toQ(text));
}

// ---------------------------------------------------------------------------

TEEEPaarFeld::TEEEPaarFeld(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  // A title on the left, then two pairs of caption and small field; Label0 gives the row's
  // caption.
  Label0 = makeLabel(this, 10, 10, 130, 20, QStringLiteral("Text0"), "Label0");
  Label1 = makeLabel(this, 145, 10, 50, 20, QStringLiteral("Text1"), "Label1");
  Edit1 = makeEdit(this, 195, 7, 50, 20, QStringLiteral("Input1"), "Edit1");
  Label2 = makeLabel(this, 260, 10, 50, 20, QStringLiteral("Text2"), "Label2");
  Edit2 = makeEdit(this, 310, 7, 50, 20, QStringLiteral("Input2"), "Edit2");
  connect(Edit1, &TRowEdit::EditingDone, this, [this] { EditDone(Edit1); });
  connect(Edit2, &TRowEdit::EditingDone, this, [this] { EditDone(Edit2); });
}

void TEEEPaarFeld::Captions(const QString& title, const QString& first, const QString& second) {
  Label0->setText(title);
  Label1->setText(first);
  Label2->setText(second);
}

TEEEIntPaar* TEEEIntPaar::AddRow(TPropertyEditorRegistry& registry, const QString& title, const QString& first,
                                 const QString& second, TEEBinding<int32_t> value1, TEEBinding<int32_t> value2) {
  auto* row = new TEEEIntPaar(registry);
  row->Captions(title, first, second);
  row->m_value1 = std::move(value1);
  row->m_value2 = std::move(value2);
  return row;
}

// Each value loads on its own; a failed getter leaves only that field unchanged.
void TEEEIntPaar::Load(TPXElement& Element) {
  int32_t v = 0;
  if (get(m_value1, Element, v)) Edit1->setText(intText(v));
  if (get(m_value2, Element, v)) Edit2->setText(intText(v));
}

// Only the field that reported is written; text that parseInt rejects writes nothing and Reload
// shows the stored value again.
void TEEEIntPaar::EditDone(QObject* Sender) {
  int32_t v = 0;
  if (Sender == Edit1) {
    if (parseInt(Edit1->text(), v)) set(this, &TEEEIntPaar::m_value1, v);
  } else if (parseInt(Edit2->text(), v)) {
    set(this, &TEEEIntPaar::m_value2, v);
  }
  Reload();
}

TEEERealPaar* TEEERealPaar::AddRow(TPropertyEditorRegistry& registry, const QString& title, const QString& first,
                                   const QString& second, TEEBinding<double> value1, TEEBinding<double> value2) {
  auto* row = new TEEERealPaar(registry);
  row->Captions(title, first, second);
  row->m_value1 = std::move(value1);
  row->m_value2 = std::move(value2);
  return row;
}

void TEEERealPaar::Load(TPXElement& Element) {
  double v = 0;
  if (get(m_value1, Element, v)) Edit1->setText(realText(v));
  if (get(m_value2, Element, v)) Edit2->setText(realText(v));
}

// Works like the integer pair, with parseReal and realText.
void TEEERealPaar::EditDone(QObject* Sender) {
  double v = 0;
  if (Sender == Edit1) {
    if (parseReal(Edit1->text(), v)) set(this, &TEEERealPaar::m_value1, v);
  } else if (parseReal(Edit2->text(), v)) {
    set(this, &TEEERealPaar::m_value2, v);
  }
  Reload();
}

// ---------------------------------------------------------------------------

TEEEEinfachFeld::TEEEEinfachFeld(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  Label = makeLabel(this, 10, 10, 130, 20, QString(), "Label");
  // The field is 90 pixels wide, half the room of a text row.
  Edit = makeEdit(this, 140, 7, 90, 20, QStringLiteral("Input"), "Edit");
  connect(Edit, &TRowEdit::EditingDone, this, [this] { EditDone(Edit); });
}

TEEEIntFeld* TEEEIntFeld::AddRow(TPropertyEditorRegistry& registry, const QString& title,
                                 TEEBinding<int32_t> value) {
  auto* row = new TEEEIntFeld(registry);
  row->Label->setText(title);
  row->m_value = std::move(value);
  return row;
}

void TEEEIntFeld::Load(TPXElement& Element) {
  int32_t v = 0;
  if (get(m_value, Element, v)) Edit->setText(intText(v));
}

// Text that parseInt rejects writes nothing; Reload then shows the stored number again.
void TEEEIntFeld::EditDone(QObject*) {
  int32_t v = 0;
  if (parseInt(Edit->text(), v)) set(this, &TEEEIntFeld::m_value, v);
  Reload();
}

TEEERealFeld* TEEERealFeld::AddRow(TPropertyEditorRegistry& registry, const QString& title,
                                   TEEBinding<double> value) {
  auto* row = new TEEERealFeld(registry);
  row->Label->setText(title);
  row->m_value = std::move(value);
  return row;
}

void TEEERealFeld::Load(TPXElement& Element) {
  double v = 0;
  if (get(m_value, Element, v)) Edit->setText(realText(v));
}

// Same flow as the integer field, with real numbers.
void TEEERealFeld::EditDone(QObject*) {
  double v = 0;
  if (parseReal(Edit->text(), v)) set(this, &TEEERealFeld::m_value, v);
  Reload();
}

// ---------------------------------------------------------------------------

TEEEDoppelFeld::TEEEDoppelFeld(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  // Two caption-and-field pairs on one line, the second field at x 310.
  Label1 = makeLabel(this, 10, 10, 130, 20, QStringLiteral("Text1"), "Label1");
  Label2 = makeLabel(this, 200, 10, 310, 20, QStringLiteral("Text2"), "Label2");
  Edit1 = makeEdit(this, 140, 7, 50, 20, QStringLiteral("Input1"), "Edit1");
  Edit2 = makeEdit(this, 310, 7, 50, 20, QStringLiteral("Input2"), "Edit2");
  connect(Edit1, &TRowEdit::EditingDone, this, [this] { EditDone(Edit1); });
  connect(Edit2, &TRowEdit::EditingDone, this, [this] { EditDone(Edit2); });
}

TEEEIntDoppel* TEEEIntDoppel::AddRow(TPropertyEditorRegistry& registry, const QString& first,
                                     const QString& second, TEEBinding<int32_t> value1,
                                     TEEBinding<int32_t> value2) {
  auto* row = new TEEEIntDoppel(registry);
  row->Label1->setText(first);
  row->Label2->setText(second);
  row->m_value1 = std::move(value1);
  row->m_value2 = std::move(value2);
  return row;
}

void TEEEIntDoppel::Load(TPXElement& Element) {
  int32_t v = 0;
  if (get(m_value1, Element, v)) Edit1->setText(intText(v));
  if (get(m_value2, Element, v)) Edit2->setText(intText(v));
}

void TEEEIntDoppel::EditDone(QObject*) {
  // Both numbers are one value of the row: one change writes both.
  int32_t v1 = 0, v2 = 0;
  // Each field that parses is written and one that does not keeps the instrument's value; if only
  // the first parses, only value1 is set.
  const bool ok1 = parseInt(Edit1->text(), v1);
  const bool ok2 = parseInt(Edit2->text(), v2);
  if (ok1 || ok2)
    CommitAll([&](TEEEintrag& counterpart, TPXElement& element) {
      auto& row = static_cast<TEEEIntDoppel&>(counterpart);
      // The cast holds because Counterpart only returns rows of the same class.
      if (ok1 && row.m_value1.Set) row.m_value1.Set(element, v1);
      if (ok2 && row.m_value2.Set) row.m_value2.Set(element, v2);
    });
  Reload();
}

TEEERealDoppel* TEEERealDoppel::AddRow(TPropertyEditorRegistry& registry, const QString& first,
                                       const QString& second, TEEBinding<double> value1,
                                       TEEBinding<double> value2) {
  auto* row = new TEEERealDoppel(registry);
  row->Label1->setText(first);
  row->Label2->setText(second);
  row->m_value1 = std::move(value1);
  row->m_value2 = std::move(value2);
  return row;
}

void TEEERealDoppel::Load(TPXElement& Element) {
  double v = 0;
  if (get(m_value1, Element, v)) Edit1->setText(realText(v));
  if (get(m_value2, Element, v)) Edit2->setText(realText(v));
}

void TEEERealDoppel::EditDone(QObject*) {
  // Both numbers are one value of the row: one change writes both.
  double v1 = 0, v2 = 0;
  // Same rule as the integer row: only parsed fields are written, both in one change.
  const bool ok1 = parseReal(Edit1->text(), v1);
  const bool ok2 = parseReal(Edit2->text(), v2);
  if (ok1 || ok2)
    CommitAll([&](TEEEintrag& counterpart, TPXElement& element) {
      auto& row = static_cast<TEEERealDoppel&>(counterpart);
      if (ok1 && row.m_value1.Set) row.m_value1.Set(element, v1);
      if (ok2 && row.m_value2.Set) row.m_value2.Set(element, v2);
    });
  Reload();
}

// ---------------------------------------------------------------------------

TEEEFarbe::TEEEFarbe(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  // Colours are among the rows offered when instruments of different kinds are bound together.
  Shared = true;
  Label = makeLabel(this, 10, 10, 130, 20, QString(), "Label");
  Edit = makeEdit(this, 140, 7, 90, 20, tr("Farbe"), "Edit");
  Swatch = new TSwatch(this);
  Swatch->setGeometry(235, 8, 92, 26);
  ArrowButton = new TArrowButton(this);
  ArrowButton->setGeometry(332, 7, 28, 28);
  // Both the swatch and the arrow button open the colour dialog.
  connect(Edit, &TRowEdit::EditingDone, this, &TEEEFarbe::EditDone);
  connect(Swatch, &TSwatch::Clicked, this, &TEEEFarbe::OpenDialog);
  connect(ArrowButton, &QPushButton::clicked, this, &TEEEFarbe::OpenDialog);
}

TEEEFarbe* TEEEFarbe::AddRow(TPropertyEditorRegistry& registry, const QString& title,
                             TEEBinding<uint32_t> color) {
  auto* row = new TEEEFarbe(registry);
  row->Label->setText(title);
  row->m_color = std::move(color);
  return row;
}

void TEEEFarbe::Load(TPXElement& Element) {
  uint32_t c = 0;
  // A failed getter leaves the field, the swatch and the dialog's starting colour as they were.
  if (!get(m_color, Element, c)) return;
  Edit->setText(toQ(ColorToText(c)));
  Swatch->SetColor(c);
  // The full stored value is kept as the dialog's starting point.
  m_dialogColor = c;
}

void TEEEFarbe::EditDone() {
  bool ok = false;
  // TextToInt decides which text counts as a colour; its result is taken as the 32-bit colour
  // value.
  const auto c = static_cast<uint32_t>(TextToInt(toStd(Edit->text()), ok));
  // A rejected text writes nothing, and Reload puts the stored colour back into the field.
  if (ok) {
    Swatch->SetColor(c);
    m_dialogColor = c;
    set(this, &TEEEFarbe::m_color, c);
  }
  Reload();
}

void TEEEFarbe::OpenDialog() {
  const auto& pick = Registry().Dialogs.PickColor;
  // Without a colour picker the row opens nothing.
  if (!pick) return;
  const QColor initial = ToQColor(m_dialogColor);
  const QColor chosen = pick(DialogParent(), initial);
  // A dialog that comes back with the colour it opened with keeps the value
  // whole, including bits a QColor cannot carry.
  if (chosen.isValid() && chosen.rgb() != initial.rgb()) m_dialogColor = FromQColor(chosen);
  // Field and swatch are set here, and the colour is written whether or not the dialog changed it.
  Swatch->SetColor(m_dialogColor);
  Edit->setText(toQ(ColorToText(m_dialogColor)));
  set(this, &TEEEFarbe::m_color, m_dialogColor);
}

// ---------------------------------------------------------------------------

TEEEFont::TEEEFont(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  // Fonts are offered for instruments of different kinds, like colours.
  Shared = true;
  Label = makeLabel(this, 10, 10, 130, 20, QString(), "Label");
  NameEdit = makeEdit(this, 140, 7, 90, 20, tr("Schriftart"), "NameEdit");
  SizeEdit = makeEdit(this, 235, 7, 35, 20, tr("Größe"), "SizeEdit");
  Swatch = new TSwatch(this);
  Swatch->setGeometry(275, 8, 52, 26);
  ArrowButton = new TArrowButton(this);
  ArrowButton->setGeometry(332, 7, 28, 28);
  // Name and size share one handler, so finishing either field writes both.
  connect(NameEdit, &TRowEdit::EditingDone, this, &TEEEFont::EditDone);
  connect(SizeEdit, &TRowEdit::EditingDone, this, &TEEEFont::EditDone);
  connect(ArrowButton, &QPushButton::clicked, this, &TEEEFont::OpenFontDialog);
  // The swatch picks the font's colour and the arrow button picks the face.
  connect(Swatch, &TSwatch::Clicked, this, &TEEEFont::OpenColorDialog);
}

TEEEFont* TEEEFont::AddRow(TPropertyEditorRegistry& registry, const QString& title, TEEBinding<TPXFont> font) {
  auto* row = new TEEEFont(registry);
  row->Label->setText(title);
  row->m_font = std::move(font);
  return row;
}

void TEEEFont::ShowSwatch() { Swatch->SetColor(visibleFontColor(m_dialogFont.Color)); }

// A failed getter leaves the row as it was.
void TEEEFont::Load(TPXElement& Element) {
  TPXFont font;
  if (!get(m_font, Element, font)) return;
  NameEdit->setText(font.Name);
  SizeEdit->setText(intText(font.Size));
  // The whole font, style and colour included, is kept, so editing name or size leaves the rest
  // untouched.
  m_dialogFont = font;
  ShowSwatch();
}

void TEEEFont::EditDone() {
  int32_t size = 0;
  m_dialogFont.Name = NameEdit->text();
  // A size that does not parse is put back from the kept font.
  if (parseInt(SizeEdit->text(), size))
    m_dialogFont.Size = size;
  else
    SizeEdit->setText(intText(m_dialogFont.Size));
  // With one instrument the whole kept font is written.
  if (!SeveralBound()) {
    set(this, &TEEEFont::m_font, m_dialogFont);
  } else {
    // Each instrument keeps what was not typed: a name left empty where the
    // names differ, its own colour and style.
    const QString name = NameEdit->text();
    const bool sizeTyped = parseInt(SizeEdit->text(), size);
    // Each instrument's own font is read, changed only where typed, and written back.
    mergeFont([&](TPXFont& f) {
      if (!name.isEmpty()) f.Name = name;
      if (sizeTyped) f.Size = size;
    });
  }
  Reload();
}

// Read, edit, write per instrument through its own row's binding; an instrument whose font cannot
// be read, or whose binding lacks a getter or setter, is skipped.
void TEEEFont::mergeFont(const std::function<void(TPXFont&)>& edit) {
  CommitAll([&](TEEEintrag& counterpart, TPXElement& element) {
    const TEEBinding<TPXFont>& b = static_cast<TEEEFont&>(counterpart).m_font;
    TPXFont f;
    if (!b.Get || !b.Set || !b.Get(element, f)) return;
    edit(f);
    b.Set(element, f);
  });
}

void TEEEFont::OpenFontDialog() {
  const auto& pick = Registry().Dialogs.PickFont;
  // Without a font picker the row opens nothing.
  if (!pick) return;
  const QFont initial = m_dialogFont.ToQFont();
  const QFont chosen = pick(DialogParent(), initial);
  // A cancelled dialog hands back what it was given; reading that back could
  // still change the size of a font without one, so it is left alone.
  if (chosen != initial) {
    m_dialogFont.Name = chosen.family();
    // A font without a point size reports 0 or less, so the kept size stays.
    if (chosen.pointSize() > 0) m_dialogFont.Size = chosen.pointSize();
    m_dialogFont.Bold = chosen.bold();
    m_dialogFont.Italic = chosen.italic();
    m_dialogFont.Underline = chosen.underline();
    m_dialogFont.StrikeOut = chosen.strikeOut();
  }
  // An empty name is stored as "default".
  if (m_dialogFont.Name.isEmpty()) m_dialogFont.Name = QStringLiteral("default");
  ShowSwatch();
  NameEdit->setText(m_dialogFont.Name);
  SizeEdit->setText(intText(m_dialogFont.Size));
  if (!SeveralBound()) {
    set(this, &TEEEFont::m_font, m_dialogFont);
    return;
  }
  // The chosen face for all; each keeps its colour.
  const TPXFont chosenFont = m_dialogFont;
  // Each instrument takes the chosen face, size and style but keeps its own colour.
  mergeFont([&chosenFont](TPXFont& f) {
    const uint32_t colour = f.Color;
    f = chosenFont;
    f.Color = colour;
  });
  Reload();
}

void TEEEFont::OpenColorDialog() {
  const auto& pick = Registry().Dialogs.PickColor;
  if (!pick) return;
  // The dialog opens on the colour the swatch shows, which is black for the default colour.
  const QColor initial = ToQColor(visibleFontColor(m_dialogFont.Color));
  const QColor chosen = pick(DialogParent(), initial);
  // An unchanged colour keeps the stored value: a font on the default colour stays on it rather
  // than turning black.
  if (chosen.isValid() && chosen.rgb() != initial.rgb()) m_dialogFont.Color = FromQColor(chosen);
  ShowSwatch();
  if (!SeveralBound()) {
    set(this, &TEEEFont::m_font, m_dialogFont);
    return;
  }
  const uint32_t colour = m_dialogFont.Color;
  // Only the colour goes to every instrument; names, sizes and styles stay their own.
  mergeFont([colour](TPXFont& f) { f.Color = colour; });
  Reload();
}

// ---------------------------------------------------------------------------

TEEEAuswahlFeld::TEEEAuswahlFeld(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 40) {
  Label = makeLabel(this, 10, 10, 130, 20, tr("Zeichenfeld"), "Label");
  CheckBox = makeCheckBox(this, 145, 9, 60, 20, tr("Aktiv"));
  // Load blocks the box's signals, so only a toggle by the user reaches EditDone.
  connect(CheckBox, &QCheckBox::toggled, this, [this] { EditDone(CheckBox); });
}

TEEEAuswahlFeld* TEEEAuswahlFeld::AddRow(TPropertyEditorRegistry& registry, const QString& label,
                                         const QString& checkCaption, TEEBinding<bool> flag) {
  auto* row = new TEEEAuswahlFeld(registry);
  row->Label->setText(label);
  row->CheckBox->setText(checkCaption);
  // The box grows with a longer caption ("csv-kompatibel"), up to the row's
  // edge, so that it is read whole.
  row->CheckBox->resize(std::clamp(row->CheckBox->sizeHint().width(), 60, 360 - 145), 20);
  // Example: a hint width of 100 gives a 100-pixel box, 40 gives 60, and 300 is cut to 215.
  row->m_flag = std::move(flag);
  return row;
}

void TEEEAuswahlFeld::Load(TPXElement& Element) {
  bool flag = false;
  // A failed getter leaves the box as it was.
  if (!get(m_flag, Element, flag)) return;
  const QSignalBlocker quiet(CheckBox);
  CheckBox->setChecked(flag);
}

void TEEEAuswahlFeld::EditDone(QObject*) {
  set(this, &TEEEAuswahlFeld::m_flag, CheckBox->isChecked());
  Reload();
}

// ---------------------------------------------------------------------------

TEEEBeschreibung::TEEEBeschreibung(TPropertyEditorRegistry& registry) : TEEEintrag(registry, 40, 0) {
  // Built with an advance of 0; AddRow moves NextY on by the height it is given.
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setFrameShape(QFrame::NoFrame);
  Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Read-only, without focus and without scroll bars, the memo is just wrapped text.
  Memo->setFocusPolicy(Qt::NoFocus);
  Memo->viewport()->setAutoFillBackground(false);
  // The row is disabled only so that the text takes no focus; it should
  // still read like text, not like a greyed-out control.
  QPalette pal = Memo->palette();
  // A transparent base lets the row's background show through the text area.
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
  Memo->setPalette(pal);
  // A starting size only; AddRow fits the height to the row.
  Memo->setGeometry(6, 10, 360, 40);
}

TEEEBeschreibung* TEEEBeschreibung::AddRow(TPropertyEditorRegistry& registry, int Height, const QString& Text) {
  auto* row = new TEEEBeschreibung(registry);
  row->Memo->setPlainText(Text);
  // Example: Height 60 gives a 60-pixel row whose text, starting at y 10, is 50 high; a Height
  // under 10 leaves the text area 0 high.
  row->resize(row->width(), Height);
  // The text starts 10 pixels down and must end with the row.
  row->Memo->resize(row->Memo->width(), std::max(0, Height - row->Memo->y()));
  // The constructor advanced 0, so NextY moves on by exactly the row's height.
  registry.Advance(Height);
  // Disabled after the text is set, so the row takes no focus.
  row->setEnabled(false);
  return row;
}

// ---------------------------------------------------------------------------

TEEEDateiauswahl::TEEEDateiauswahl(TPropertyEditorRegistry& registry)
    : TEEEintrag(registry, 40, 40), m_initialDir(QDir::currentPath()) {
  Label = makeLabel(this, 10, 10, 130, 20, QString(), "Label");
  Edit = makeEdit(this, 140, 7, 187, 20, tr("Farbe"), "Edit");
  ArrowButton = new TArrowButton(this);
  // The arrow button opens the save-file dialog.
  ArrowButton->setGeometry(332, 7, 28, 28);
  connect(Edit, &TRowEdit::EditingDone, this, &TEEEDateiauswahl::EditDone);
  connect(ArrowButton, &QPushButton::clicked, this, &TEEEDateiauswahl::OpenDialog);
}

TEEEDateiauswahl* TEEEDateiauswahl::AddRow(TPropertyEditorRegistry& registry, const QString& title,
                                           TEEBinding<std::string> fileName) {
  auto* row = new TEEEDateiauswahl(registry);
  row->Label->setText(title);
  row->m_fileName = std::move(fileName);
  return row;
}

void TEEEDateiauswahl::Load(TPXElement& Element) {
  std::string name;
  // A failed getter leaves the field as it was.
  if (get(m_fileName, Element, name)) Edit->setText(toQ(name));
}

void TEEEDateiauswahl::EditDone() {
  set(this, &TEEEDateiauswahl::m_fileName, toStd(Edit->text()));
  Reload();
}

void TEEEDateiauswahl::OpenDialog() {
  const auto& pick = Registry().Dialogs.PickSaveFile;
  // Without a save-file picker the row opens nothing.
  if (!pick) return;
  const std::string projectDir = Registry().ProjectDir ? Registry().ProjectDir() : std::string();
  // With no project directory the dialog opens where it last did, at first the current directory.
  if (!projectDir.empty()) m_initialDir = toQ(projectDir);
  QString chosen;
  // A cancelled dialog changes nothing.
  if (!pick(DialogParent(), tr("Dateiname"), m_initialDir, chosen)) return;
  std::string name = toStd(chosen);
  // Files in the project's directory are kept by bare name, so the project
  // can move with them; the comparison is exact, case included.
  if (ExtractProjectDir(name) == projectDir) name.erase(0, projectDir.size());
  // Field and value are set directly; this path ends without a Reload.
  Edit->setText(toQ(name));
  set(this, &TEEEDateiauswahl::m_fileName, name);
}
