/*
 * Builds the main window: a tool bar of icon buttons, a stack of five tool pages, a sheet area
 * with a property panel that starts hidden, and the window's key shortcuts, and routes every click
 * to the application context, the file handling or the edit panel. The user's habits (auto
 * reconnect, grid, frame rate, chart memory) are read from the user's QSettings when the pages are
 * built and written back on each change, never into a project. Layout is absolute: PlaceAreas
 * works out every position again from the window size on each resize, on a new tab bar, when the
 * property panel is shown or hidden and when the status box changes width. Port edits become undo
 * steps by writing all ports as text before and after the change and handing both texts to the
 * edit panel.
 */
#include "uMain.h"

#include "IconButton.h"
#include "editing/uEditMode.h"
#include "editing/uInstrumentKinds.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uRunSheet.h"
#include "instruments/uChartPoints.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXStringSend.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "project/uProjectState.h"
#include "protocol/uConvert.h"
#include "uAbout.h"
#include "uAppContext.h"
#include "uConsoleSheet.h"
#include "uSendAnim.h"
#include "uSheetSelect.h"
#include "uShellColor.h"
#include "uTabBar.h"
#include "uTermSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>

namespace {

// Ground colour of the window, the pages and the tool icons, given in the order BgrColor takes.
constexpr uint32_t kSilver = 0xC0C0C0;
// Least width of the connection status box; ShowConnectionState widens it only when the label's
// text needs more.
constexpr int kStatusWidth = 100;
constexpr const char* kAutoReconnectKey = "connection/autoReconnect";

// "Automatisch neu verbinden" is the user's own habit, kept in the user's
// settings of this program and never in a project.
bool StoredAutoReconnect() {
  // Each helper opens the user's settings afresh, so nothing is cached between calls; with nothing
  // stored the answer is false, so a machine that never saw the choice does not reconnect.
  const QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  return settings.value(QLatin1String(kAutoReconnectKey), false).toBool();
}

// Written as soon as the check box toggles, so the choice survives even if the program ends
// abnormally.
void StoreAutoReconnect(bool on) {
  QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  settings.setValue(QLatin1String(kAutoReconnectKey), on);
}

// "Raster" is how this user likes to place instruments, not part of a
// dashboard: it is kept with the user's settings.
constexpr const char* kGridKey = "edit/grid";

// Defaults to true: the grid is shown until the user turns it off once.
bool StoredGrid() {
  const QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  return settings.value(QLatin1String(kGridKey), true).toBool();
}

// "Bildrate" is the user's choice for this machine, like the habit above.
constexpr const char* kFrameRateKey = "display/refreshIntervalMs";
// One choice of the frame-rate box: a caption marked for translation and the refresh interval in
// milliseconds that is stored and passed on.
struct TFrameRate {
  const char* Text;
  int Ms;
};
// The rate is kept by its interval; the caption is only shown.
constexpr TFrameRate kFrameRates[] = {{QT_TRANSLATE_NOOP("TMainForm", "2,5 Hz"), 400},
                                      {QT_TRANSLATE_NOOP("TMainForm", "10 Hz"), 100},
                                      {QT_TRANSLATE_NOOP("TMainForm", "30 Hz"), 33},
                                      {QT_TRANSLATE_NOOP("TMainForm", "60 Hz"), 16}};

// The stored interval is matched back to its table entry; no stored value, or one not in the
// table, gives the first entry. Example: 33 stored gives index 2, 50 stored gives index 0 (400
// ms).
int StoredFrameRateIndex() {
  const QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  const int ms = settings.value(QLatin1String(kFrameRateKey), kFrameRates[0].Ms).toInt();
  for (int i = 0; i < static_cast<int>(std::size(kFrameRates)); ++i)
    if (kFrameRates[i].Ms == ms) return i;
  return 0;
}

// "Speicher für Diagramme" suits this machine, like the frame rate: kept
// with the user's settings, in whole MiB, 0 for the default.
constexpr const char* kChartMemoryKey = "display/chartMemoryMiB";
// Bytes per MiB, used both to express physical memory in MiB and to turn the setting back into
// bytes.
constexpr qint64 kMiB = 1024 * 1024;

// No more than the machine has: a bound beyond it protects nothing.
qint64 UsableChartMemoryMiB(qint64 mib) {
  // Physical memory in whole MiB; when it is 0 or less the request passes unchanged. Example: on
  // an 8192 MiB machine a request of 20000 becomes 8192, a negative request becomes 0, the
  // default.
  const qint64 physical = static_cast<qint64>(TChartBudget::PhysicalMemory() / kMiB);
  if (mib < 0) return 0;
  return physical > 0 ? std::min(mib, physical) : mib;
}

// The stored value is bounded again on each read, so a value written on a machine with more memory
// is cut down to this one.
qint64 StoredChartMemoryMiB() {
  const QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  return UsableChartMemoryMiB(settings.value(QLatin1String(kChartMemoryKey), 0).toLongLong());
}

// Turns MiB into bytes for the shared chart budget; mib reaches here only through
// UsableChartMemoryMiB, so it is never negative.
void ApplyChartMemory(qint64 mib) { TChartBudget::Shared().SetLimit(static_cast<std::size_t>(mib) * kMiB); }

// The setting as the edit shows it: GiB where that is exact to one decimal,
// else MiB; empty for the default.
QString ChartMemorySettingText(qint64 mib) {
  // 0 or less gives no text, so the edit shows its placeholder with the default.
  if (mib <= 0) return {};
  // Whole GiB first: 4096 gives "4 GiB".
  if (mib % 1024 == 0) return QStringLiteral("%1 GiB").arg(mib / 1024);
  // One decimal only where exact and above 1 GiB: 1536 gives 15360, a multiple of 1024, hence
  // "1.5" with the program's decimal sign; 1100 gives 11000, not a multiple, hence "1100 MiB"; 512
  // stays "512 MiB" since it is not above 1024.
  if (mib > 1024 && (mib * 10) % 1024 == 0) {
    QString gib = QString::number(static_cast<double>(mib) / 1024.0, 'f', 1);
    // The number is formatted with '.', then shown with the separator the rest of the program
    // uses.
    gib.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
    return gib + QStringLiteral(" GiB");
  }
  return QStringLiteral("%1 MiB").arg(mib);
}

// A number with "MiB" or "GiB" (or "M", "MB", "G", "GB"; none means MiB),
// with either decimal sign; empty or 0 for the default. False for anything
// else. A part of a MiB is taken as a whole one.
bool ParseChartMemoryMiB(const QString& text, qint64& mib) {
  // At most 12 whole digits and 6 decimals, so even a GiB value times 1024 stays far inside
  // qint64; the unit is optional and case-insensitive, and spaces may stand between number and
  // unit.
  static const QRegularExpression kSize(QStringLiteral(R"(^(\d{1,12}(?:[.,]\d{1,6})?)\s*(mib|mb|m|gib|gb|g)?$)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QString trimmed = text.trimmed();
  // Empty, after trimming, means the default and is valid.
  if (trimmed.isEmpty()) {
    mib = 0;
    return true;
  }
  const QRegularExpressionMatch match = kSize.match(trimmed);
  // Anything else, such as "4 TB" or "-1", fails and leaves mib untouched.
  if (!match.hasMatch()) return false;
  QString number = match.captured(1);
  // Either decimal sign is accepted: "1,5" and "1.5" both read as 1.5.
  number.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  double value = number.toDouble(&ok);
  if (!ok) return false;
  // Any unit starting with g (g, gb, gib) is scaled to MiB; m, mb, mib or none stay as written.
  // Example: "1,5 G" gives 1536.
  if (match.captured(2).startsWith(QLatin1Char('g'), Qt::CaseInsensitive)) value *= 1024;
  // Rounded up, so a fraction never reads as less memory than asked: "0.3" gives 1, "1.0001 GiB"
  // gives 1025.
  mib = static_cast<qint64>(std::ceil(value));
  return true;
}

// Ground of the manual-command pictures; SimuIcon keys it out so only the drawing shows on the
// button.
constexpr uint32_t kSimuBackground = 0xDDDDDD;
// Side of those pictures in pixels before they are scaled to the button.
constexpr int kSimuPictureSize = 120;
constexpr int kIconSize = 27;  // a 29-pixel button less its one-pixel rim

// The colours shared by all tool bar icons and the undo arrows.
const QColor kIconInk(0x40, 0x40, 0x40);
const QColor kIconPaper(0xFF, 0xFF, 0xFF);
const QColor kIconBlue(0x2F, 0x5F, 0xA8);
const QColor kIconYellow(0xE8, 0xC0, 0x50);

// A plain QWidget paints its palette's Window colour only with auto-fill on; without it the colour
// set here would not show.
void SetBackground(QWidget* w, const QColor& colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, colour);
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

// Geometry is absolute on the page; TabFocus keeps a click from moving the keyboard focus, so a
// field being edited keeps it.
QPushButton* Button(QWidget* page, const char* name, const QString& caption, QRect bounds) {
  auto* b = new QPushButton(caption, page);
  if (name) b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(bounds);
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

// Group title: 80% of the page font in grey, one pixel below the page top, sized to its text.
QLabel* Heading(QWidget* page, const QString& text, int x) {
  auto* label = new QLabel(text, page);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 0.8);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x70));
  label->setPalette(pal);
  label->move(x, 1);
  label->adjustSize();
  return label;
}

// A sunken vertical line between groups, leaving 4 pixels above and below within the page height.
void Separator(QWidget* page, int x) {
  auto* line = new QFrame(page);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(x, 4, 2, TMainForm::kPageHeight - 8);
}

// A check box inside a thin frame, as the tool pages show their switches.
QCheckBox* FramedCheckBox(QWidget* page, const char* name, const QString& caption, QRect bounds) {
  // The check box is the frame's child, so its geometry is relative to the frame; a caller that
  // resizes the box must resize parentWidget() too, as the auto-reconnect box does.
  auto* box = new QFrame(page);
  box->setFrameShape(QFrame::Box);
  box->setFrameShadow(QFrame::Plain);
  QPalette pal = box->palette();
  pal.setColor(QPalette::WindowText, QColor(0x8F, 0x8F, 0x8F));
  box->setPalette(pal);
  box->setGeometry(bounds);
  auto* check = new QCheckBox(caption, box);
  check->setObjectName(QString::fromLatin1(name));
  // The grey of the frame line is not meant for the caption.
  QPalette text = check->palette();
  // Without this the caption would inherit the frame's grey.
  text.setColor(QPalette::WindowText, page->palette().color(QPalette::WindowText));
  check->setPalette(text);
  check->setGeometry(6, 1, bounds.width() - 8, bounds.height() - 2);
  return check;
}

// A check box with a status box drawn around it: the box's outline tells
// whether the view is switched on and whether the connection is up.
QCheckBox* StatusCheckBox(QWidget* page, const char* frameName, const char* name, const QString& caption,
                          QPoint at, TShapeBox*& frame) {
  // The shape box and the check box are siblings on the page; the box is made first and so lies
  // beneath the check box. The box is handed back through frame so its colours can be set from
  // outside.
  constexpr int kWidth = 128;
  constexpr int kHeight = 26;
  frame = new TShapeBox(page);
  frame->setObjectName(QString::fromLatin1(frameName));
  frame->SetBrushColor(0xE4E4E4);
  frame->SetPenColor(0x828282);
  frame->setGeometry(at.x(), at.y(), kWidth, kHeight);
  auto* check = new QCheckBox(caption, page);
  check->setObjectName(QString::fromLatin1(name));
  check->setGeometry(at.x() + 6, at.y() + 1, kWidth - 8, kHeight - 2);
  return check;
}

// The text's line breaks are its own: the memo does not wrap.
QPlainTextEdit* HelpMemo(QWidget* page, const char* name, const QString& text, QRect bounds) {
  // Disabled so it takes neither focus nor clicks; the palette below keeps it readable.
  auto* memo = new QPlainTextEdit(page);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setPlainText(text);
  memo->setReadOnly(true);
  memo->setEnabled(false);
  memo->setFrameShape(QFrame::NoFrame);
  // A narrow window wraps the lines instead of cutting them off.
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Without scroll bars, text beyond the given height is simply not shown.
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont f = memo->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  memo->setFont(f);
  // Disabled, but still to be read: keep the text dark on the page colour.
  QPalette pal = memo->palette();
  pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x30, 0x30, 0x30));
  pal.setColor(QPalette::Disabled, QPalette::Base, BgrColor(kSilver));
  memo->setPalette(pal);
  memo->setGeometry(bounds);
  return memo;
}

// --- tool bar icons ---------------------------------------------------------

QPixmap IconCanvas() {
  // Square canvas in the tool bar's ground colour, so the icon's square does not stand out from
  // the bar.
  QPixmap pm(kIconSize, kIconSize);
  pm.fill(BgrColor(kSilver));
  return pm;
}

// A sheet with a dog-ear: the filled outline first, then the fold drawn as an open line with no
// brush.
void DrawSheetOfPaper(QPainter& p) {
  QPolygon sheet;
  sheet << QPoint(6, 3) << QPoint(16, 3) << QPoint(21, 8) << QPoint(21, 23) << QPoint(6, 23);
  p.setPen(kIconInk);
  p.setBrush(kIconPaper);
  p.drawPolygon(sheet);
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygon({QPoint(16, 3), QPoint(16, 8), QPoint(21, 8)}));
}

// Three grey text lines at y 12, 15 and 18 on the sheet.
QPixmap NewIcon() {
  QPixmap pm = IconCanvas();
  QPainter p(&pm);
  DrawSheetOfPaper(p);
  p.setPen(QColor(0xA0, 0xA0, 0xA0));
  for (int y = 12; y <= 20; y += 3) p.drawLine(9, y, 18, y);
  return pm;
}

// Folder: the back in a darker yellow, then the open front flap over it.
QPixmap OpenIcon() {
  QPixmap pm = IconCanvas();
  QPainter p(&pm);
  p.setPen(kIconInk);
  p.setBrush(kIconYellow.darker(115));
  p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(10, 7), QPoint(12, 9), QPoint(22, 9), QPoint(22, 21),
                          QPoint(3, 21)}));
  p.setBrush(kIconYellow);
  p.drawPolygon(QPolygon({QPoint(3, 21), QPoint(7, 13), QPoint(25, 13), QPoint(22, 21)}));
  return pm;
}

// Disk: the blue body with a cut corner, the label area at the top, the lower plate and one blue
// slot line.
void DrawDisk(QPainter& p) {
  p.setPen(kIconInk);
  p.setBrush(kIconBlue);
  p.drawPolygon(QPolygon({QPoint(4, 4), QPoint(20, 4), QPoint(23, 7), QPoint(23, 23), QPoint(4, 23)}));
  p.setBrush(kIconPaper);
  p.drawRect(8, 4, 10, 7);
  p.setBrush(QColor(0xD8, 0xD8, 0xD8));
  p.drawRect(7, 15, 13, 8);
  p.setPen(kIconBlue);
  p.drawLine(15, 6, 15, 9);
}

QPixmap SaveIcon() {
  QPixmap pm = IconCanvas();
  QPainter p(&pm);
  DrawDisk(p);
  return pm;
}

// Save As reuses the disk and draws a pen across it.
QPixmap SaveAsIcon() {
  QPixmap pm = IconCanvas();
  QPainter p(&pm);
  DrawDisk(p);
  // A pen across the disk: save under a new name.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(kIconInk, 1));
  p.setBrush(kIconYellow);
  p.drawPolygon(QPolygon({QPoint(14, 22), QPoint(23, 13), QPoint(26, 16), QPoint(17, 25), QPoint(13, 26)}));
  return pm;
}

// A bent arrow pointing back (undo) or, mirrored, forward (redo).
QPixmap UndoIcon(bool redo) {
  // A 20-pixel transparent icon, smaller than the tool bar icons, for the 44 by 27 undo and redo
  // buttons.
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  // Mirrors about the vertical middle (x becomes 20 − x), so the same path points forward for
  // redo.
  if (redo) p.setTransform(QTransform(-1, 0, 0, 1, 20, 0));
  QPainterPath bend;
  bend.moveTo(5, 8);
  bend.lineTo(12, 8);
  bend.cubicTo(19, 8, 19, 17, 12, 17);
  bend.lineTo(8, 17);
  p.setPen(QPen(kIconBlue, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(bend);
  p.setPen(Qt::NoPen);
  p.setBrush(kIconBlue);
  // The arrow head sits at the path's start on the left, so the arrow points back.
  p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(7, 3), QPointF(7, 13)}));
  return pm;
}

// An "i" sign: a blue disc with a white dot above a white bar.
QPixmap AboutIcon() {
  QPixmap pm = IconCanvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(kIconBlue.darker(120));
  p.setBrush(kIconBlue);
  p.drawEllipse(QRectF(3.5, 3.5, 20, 20));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(12, 7, 3, 3));
  p.drawRect(QRectF(12, 11.5, 3, 8.5));
  return pm;
}

// --- manual command pictures --------------------------------------------------

QImage SimuCanvas() {
  // RGB32 has no alpha; the ground is removed later by colour key in SimuIcon.
  QImage img(kSimuPictureSize, kSimuPictureSize, QImage::Format_RGB32);
  img.fill(BgrColor(kSimuBackground));
  return img;
}

// Two dark bars on the light ground.
QImage ReceivePicture() {
  QImage img = SimuCanvas();
  QPainter p(&img);
  p.fillRect(16, 34, 88, 18, QColor(0x50, 0x50, 0x50));
  p.fillRect(16, 68, 88, 18, QColor(0x50, 0x50, 0x50));
  return img;
}

// The light grey ground stays out of the button face.
QIcon SimuIcon(const QImage& picture, int side) {
  // A button narrower than 4 pixels gives side 0 or less and so no icon.
  if (side <= 0) return QIcon();
  return QIcon(KeyedGlyph(picture, side, kSimuBackground));
}

}  // namespace

// Cuts to at most kMaxMessage characters first, which in UTF-8 can still be more bytes, then trims
// to the byte limit at a character boundary.
std::string ManualMessage(const QString& text) {
  QByteArray bytes = text.left(TTerminal::kMaxMessage).toUtf8();
  if (bytes.size() > TTerminal::kMaxMessage) {
    // bytes[cut] is the first byte to be dropped; if it is a continuation byte (10xxxxxx) its
    // character began earlier and is dropped whole. Example: a two-byte "ä" at bytes kMaxMessage−1
    // and kMaxMessage moves cut back to kMaxMessage−1.
    qsizetype cut = TTerminal::kMaxMessage;
    // Step back over continuation bytes so that no character is split.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0u) == 0x80u) --cut;
    bytes.truncate(cut);
  }
  return bytes.toStdString();
}

// --- TShapeBox ------------------------------------------------------------------

TShapeBox::TShapeBox(QWidget* parent) : QWidget(parent) {}

// Colours are kept as BgrColor takes them; update() only schedules a repaint.
void TShapeBox::SetBrushColor(uint32_t color) {
  m_brushColor = color;
  update();
}

void TShapeBox::SetPenColor(uint32_t color) {
  m_penColor = color;
  update();
}

// The rectangle is one pixel smaller so the pen's right and bottom edges fall inside the widget.
void TShapeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(BgrColor(m_penColor));
  p.setBrush(BgrColor(m_brushColor));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- TMainForm ------------------------------------------------------------------

TMainForm::TMainForm(TAppContext& context) : QWidget(nullptr), m_context(context) {
  // Order matters: the tool bar, pages and shortcuts come first, the sheet area and property panel
  // after, and PlaceAreas last, since it positions all of them; TabBar is still null here and
  // PlaceAreas skips it.
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Pultora"));
  QFont f(QStringLiteral("Segoe UI"));
  f.setPointSize(9);
  setFont(f);
  SetBackground(this, BgrColor(kSilver));
  BuildToolBar();
  BuildPages();
  BuildShortcuts();

  // Holds the sheets in a grid with no margin or spacing; the sheets themselves are added from
  // outside.
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* sheets = new QGridLayout(Panel1);
  sheets->setContentsMargins(0, 0, 0, 0);
  sheets->setSpacing(0);

  PanelProperties = new QWidget(this);
  PanelProperties->setObjectName(QStringLiteral("PanelProperties"));
  SetBackground(PanelProperties, BgrColor(kSilver));
  // Hidden at start, so the sheet area takes the full width until SetPropertiesVisible(true).
  PanelProperties->hide();

  // Narrower, the last mode tab slides under the status box and the edit
  // page's last "+" buttons are cut off.
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // Placed explicitly: a widget not yet shown does not get its resize event until it is shown, yet
  // the children need positions now.
  resize(954, 463);
  PlaceAreas();
}

void TMainForm::BuildToolBar() {
  // The three arrays go in step by index. Buttons are 30 pixels apart with one-pixel lines at 29,
  // 59, 89 and 119; PlaceAreas moves the fifth, About, to the right edge, so the last line closes
  // the group of four before the tab bar at 120.
  TIconButton** buttons[] = {&IconButton1, &IconButton2, &IconButton3, &IconButton4, &IconButton5};
  const QPixmap pictures[] = {NewIcon(), OpenIcon(), SaveAsIcon(), SaveIcon(), AboutIcon()};
  const QString tips[] = {tr("Neu (Strg+N)"), tr("Öffnen (Strg+O)\nRechtsklick: zuletzt geöffnete Projekte"),
                          tr("Speichern unter (Strg+Umschalt+S)"), tr("Speichern (Strg+S)"), tr("Über Pultora (F1)")};
  for (int i = 0; i < 5; ++i) {
    auto* b = new TIconButton(this);
    b->setObjectName(QStringLiteral("IconButton%1").arg(i + 1));
    b->SetAlpha(BgrColor(kSilver));
    b->SetColor(BgrColor(kSilver));
    b->SetPicture(pictures[i]);
    b->setToolTip(tips[i]);
    b->setGeometry(i * 30, 0, kToolBarHeight, kToolBarHeight);
    *buttons[i] = b;
  }
  for (int i = 0; i < 4; ++i) {
    auto* line = new QWidget(this);
    SetBackground(line, QColor(0x8F, 0x8F, 0x8F));
    line->setGeometry(i * 30 + 29, 0, 1, kToolBarHeight);
    m_toolBarLines[i] = line;
  }
  connect(IconButton1, &TIconButton::clicked, this, &TMainForm::NewClick);
  connect(IconButton2, &TIconButton::clicked, this, &TMainForm::OpenClick);
  connect(IconButton3, &TIconButton::clicked, this, &TMainForm::SaveAsClick);
  connect(IconButton4, &TIconButton::clicked, this, &TMainForm::SaveClick);
  connect(IconButton5, &TIconButton::clicked, this, &TMainForm::IconButton5Click);
  // A right-click on Open asks for the recent-projects menu at the pointer.
  IconButton2->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(IconButton2, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowRecentMenu(IconButton2->mapToGlobal(pos)); });

  // Status box, placed at the right by PlaceAreas; the label fills it and ShowConnectionState may
  // widen both.
  ConnectStatus3 = new TShapeBox(this);
  ConnectStatus3->setObjectName(QStringLiteral("ConnectStatus3"));
  ConnectStatus3->SetBrushColor(kSilver);
  ConnectStatus3->resize(kStatusWidth, 22);
  StatusLabel = new QLabel(tr("Getrennt"), ConnectStatus3);
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setAlignment(Qt::AlignCenter);
  StatusLabel->setGeometry(0, 0, 100, 22);
  // The blinking dot, shown only while connected; ShowAlive swaps its fill.
  Alive = new TShapeBox(this);
  Alive->setObjectName(QStringLiteral("Alive"));
  Alive->SetBrushColor(0x000000);
  Alive->resize(5, 5);
  Alive->hide();
}

// Each entry gives the member to fill, its object name, its keys and the command; Ctrl+Y and
// Ctrl+Shift+Z both run redo.
void TMainForm::BuildShortcuts() {
  struct Key {
    QShortcut** shortcut;
    const char* name;
    QKeySequence keys;
    void (TMainForm::*command)();
  };
  const Key keys[] = {
      {&ShortcutNew, "ShortcutNew", QKeySequence(Qt::CTRL | Qt::Key_N), &TMainForm::NewClick},
      {&ShortcutOpen, "ShortcutOpen", QKeySequence(Qt::CTRL | Qt::Key_O), &TMainForm::OpenClick},
      {&ShortcutSave, "ShortcutSave", QKeySequence(Qt::CTRL | Qt::Key_S), &TMainForm::SaveClick},
      {&ShortcutSaveAs, "ShortcutSaveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &TMainForm::SaveAsClick},
      {&ShortcutQuit, "ShortcutQuit", QKeySequence(Qt::CTRL | Qt::Key_Q), &TMainForm::QuitClick},
      {&ShortcutAbout, "ShortcutAbout", QKeySequence(Qt::Key_F1), &TMainForm::IconButton5Click},
      {&ShortcutUndo, "ShortcutUndo", QKeySequence(Qt::CTRL | Qt::Key_Z), &TMainForm::UndoClick},
      {&ShortcutRedo, "ShortcutRedo", QKeySequence(Qt::CTRL | Qt::Key_Y), &TMainForm::RedoClick},
      {&ShortcutRedoShift, "ShortcutRedoShift", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TMainForm::RedoClick},
  };
  // Window shortcuts: Qt first offers each key to the focused control, so a
  // text field that uses a key keeps it.
  for (const Key& k : keys) {
    auto* shortcut = new QShortcut(k.keys, this);
    shortcut->setObjectName(QString::fromLatin1(k.name));
    shortcut->setContext(Qt::WindowShortcut);
    // A held Ctrl+Z then undoes once, not once per key repeat.
    shortcut->setAutoRepeat(false);
    const auto command = k.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { RunFromKeyboard(command); });
    *k.shortcut = shortcut;
  }
}

// A shortcut fires while the focused field keeps focus, so its edit would not be committed; the
// field first reports its edit as done, as on losing focus, so that for example Save by key
// includes the text just typed.
void TMainForm::RunFromKeyboard(void (TMainForm::*command)()) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* row = qobject_cast<TRowEdit*>(focus)) {
    row->ReportEditingDone();
  } else if (auto* edit = qobject_cast<QLineEdit*>(focus)) {
    emit edit->editingFinished();
  }
  (this->*command)();
}

// The title is the file's name only, with "*" in front while the project has unsaved changes; with
// no file it is the program's name alone.
void TMainForm::ShowProjectFile() {
  const std::string name = m_context.FileHandling ? m_context.FileHandling->ProjectFileName() : std::string();
  const QString changed = ProjectChanged() ? QStringLiteral("*") : QString();
  if (name.empty()) {
    setWindowTitle(changed + QStringLiteral("Pultora"));
    return;
  }
  setWindowTitle(changed + tr("%1 – Pultora").arg(QFileInfo(QString::fromStdString(name)).fileName()));
}

QMenu* TMainForm::ShowRecentMenu(const QPoint& globalPos) {
  // A new menu on each request, deleted after hiding, so repeated right-clicks do not pile up
  // menus.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("RecentMenu"));
  // A menu closes by hiding; it goes once its chosen entry has run.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  const QStringList files = m_context.FileHandling ? m_context.FileHandling->Recent.Files() : QStringList();
  // An empty list still opens a menu, with one disabled entry saying so.
  if (files.isEmpty()) {
    menu->addAction(tr("Keine zuletzt geöffneten Projekte"))->setEnabled(false);
  }
  for (const QString& file : files) {
    QAction* action = menu->addAction(QDir::toNativeSeparators(file));
    action->setData(file);
    // Opening may show a message box, whose event loop deletes the hidden
    // menu: the work runs once the menu's own handlers have returned.
    connect(action, &QAction::triggered, this, [this, file] {
      // Queued: OpenRecent runs on a later pass of the event loop, after the menu has finished
      // with the triggered action.
      QMetaObject::invokeMethod(
          this,
          [this, file] {
            if (m_context.FileHandling) m_context.FileHandling->OpenRecent(file);
          },
          Qt::QueuedConnection);
    });
  }
  menu->popup(globalPos);
  return menu;
}

void TMainForm::BuildPages() {
  // Pages are stacked in this order: run 0, edit 1, console 2, terminal 3, interface 4; each page
  // is built after the stack holds all five.
  Notebook1 = new QStackedWidget(this);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  QWidget** pages[] = {&PageRun, &PageEdit, &PageConsole, &PageTerm, &PageInterface};
  const char* names[] = {"PageRun", "PageEdit", "PageConsole", "PageTerm", "PageInterface"};
  for (int i = 0; i < 5; ++i) {
    auto* page = new QWidget(Notebook1);
    page->setObjectName(QString::fromLatin1(names[i]));
    SetBackground(page, BgrColor(kSilver));
    Notebook1->addWidget(page);
    *pages[i] = page;
  }
  BuildPageRun();
  BuildPageEdit();
  BuildPageConsole();
  BuildPageTerm();
  BuildPageInterface();
}

// Groups from left to right, with separators at 103, 217, 410 and 554: interface, instruments,
// manual commands, display and connection.
void TMainForm::BuildPageRun() {
  QWidget* page = PageRun;
  Heading(page, tr("Schnittstelle"), 6);
  ButtonConnect = Button(page, "ButtonConnect", tr("Verbinden"), {6, 18, 90, 27});
  ButtonDisconnect = Button(page, "ButtonDisconnect", tr("Trennen"), {6, 52, 90, 27});
  Separator(page, 103);

  Heading(page, tr("Instrumente"), 110);
  ButtonValReset = Button(page, "ButtonValReset", tr("Werte löschen"), {110, 18, 100, 27});
  Separator(page, 217);

  Heading(page, tr("Manuelle Befehle"), 224);
  struct Row {
    const char* label;
    const char* edit;
    const char* button;
    const char* strip;
    const char* text;
    int top;
  };
  // The sample messages are protocol, not words: they stay as they are.
  const Row rows[] = {
      {QT_TRANSLATE_NOOP("TMainForm", "Eingang"), "EditSimulateRecv", "BitBtnRecvSimu", "PanelRecvSimu", "#1F10;", 18},
      {QT_TRANSLATE_NOOP("TMainForm", "Ausgang"), "EditSimulateSend", "BitBtnSendSimu", "PanelSendSimu", "#25STest;",
       52}};
  // Both manual rows are built alike and only then assigned to their named members.
  QLineEdit* edits[2];
  QPushButton* btns[2];
  QWidget* strips[2];
  for (int i = 0; i < 2; ++i) {
    const Row& r = rows[i];
    auto* label = new QLabel(tr(r.label), page);
    label->setGeometry(224, r.top + 4, 52, 27);
    // A 4-pixel band above the edit, where TAnim shows the result of a manual command in colour.
    auto* strip = new QWidget(page);
    strip->setObjectName(QString::fromLatin1(r.strip));
    SetBackground(strip, BgrColor(kSilver));
    strip->setGeometry(278, r.top, kStripWidth, 4);
    auto* edit = new QLineEdit(QString::fromLatin1(r.text), page);
    edit->setObjectName(QString::fromLatin1(r.edit));
    edit->setGeometry(278, r.top + 4, 95, 27);
    // The event filter turns Enter in these edits into a press of the matching button.
    edit->installEventFilter(this);
    // No caption: MakeSimuPictures gives the button its picture once its width is final.
    auto* btn = Button(page, r.button, QString(), {375, r.top + 4, 28, 27});
    edits[i] = edit;
    btns[i] = btn;
    strips[i] = strip;
  }
  EditSimulateRecv = edits[0];
  EditSimulateSend = edits[1];
  BitBtnRecvSimu = btns[0];
  BitBtnSendSimu = btns[1];
  PanelRecvSimu = strips[0];
  PanelSendSimu = strips[1];
  Separator(page, 410);

  Heading(page, tr("Anzeige"), 417);
  CheckBoxCompileState =
      FramedCheckBox(page, "CheckBoxCompileState", tr("Kompilierstatus"), {417, 18, 130, 27});
  // The frame-rate box lists the table in order, each item carrying its interval as data.
  auto* rateLabel = new QLabel(tr("Bildrate"), page);
  rateLabel->setGeometry(417, 56, 52, 23);
  ComboBoxFrameRate = new QComboBox(page);
  ComboBoxFrameRate->setObjectName(QStringLiteral("ComboBoxFrameRate"));
  for (const TFrameRate& rate : kFrameRates) ComboBoxFrameRate->addItem(tr(rate.Text), rate.Ms);
  ComboBoxFrameRate->setGeometry(472, 52, 75, 27);
  rateLabel->setBuddy(ComboBoxFrameRate);
  // The stored choice is set before the signal is connected, so restoring it writes nothing back;
  // the context gets the interval once by hand.
  ComboBoxFrameRate->setCurrentIndex(StoredFrameRateIndex());
  m_context.SetRefreshInterval(ComboBoxFrameRate->currentData().toInt());
  connect(ComboBoxFrameRate, &QComboBox::currentIndexChanged, this, [this](int index) {
    const int ms = ComboBoxFrameRate->itemData(index).toInt();
    QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
    settings.setValue(QLatin1String(kFrameRateKey), ms);
    m_context.SetRefreshInterval(ms);
  });
  Separator(page, 554);

  Heading(page, tr("Verbindung"), 561);
  CheckBoxAutoReconnect = FramedCheckBox(page, "CheckBoxAutoReconnect",
                                         tr("Automatisch neu verbinden"), {561, 18, 180, 27});
  // As wide as the caption needs in the font at hand.
  const int captionWidth = CheckBoxAutoReconnect->sizeHint().width();
  CheckBoxAutoReconnect->parentWidget()->resize(captionWidth + 10, 27);
  CheckBoxAutoReconnect->resize(captionWidth + 2, 25);
  CheckBoxAutoReconnect->setToolTip(
      tr("Geht ein Gerät an einer seriellen Schnittstelle oder einer TCP-Verbindung verloren, wird jede Sekunde "
         "neu verbunden, bis es wieder da ist. UDP hat keine Verbindung, die verloren gehen kann."));
  CheckBoxAutoReconnect->setChecked(StoredAutoReconnect());
  connect(CheckBoxAutoReconnect, &QCheckBox::toggled, this, [this](bool on) {
    StoreAutoReconnect(on);
    // Turning it off also ends a wait for a lost device already under way.
    if (!on) m_context.StopWaitingForDevice();
  });
  // Below the check box, in the room the group has: why the connection
  // failed, and the ports' live figures. Both are texts in a fixed place, so
  // nothing around them moves when they change.
  auto smallLabel = [page](const char* name, int top) {
    // Each status line starts hidden and 300 pixels wide; SetLineText shows it and
    // PlaceStatusLines gives it the room to the window's edge.
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(561, top, 300, kStatusLineHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->hide();
    return label;
  };
  // The reason line at 49 and the figures line at 67 share the space below the check box; the
  // reason is shown in the run-problem colour.
  LabelConnectError = smallLabel("LabelConnectError", 49);
  QPalette alert = LabelConnectError->palette();
  alert.setColor(QPalette::WindowText, ToQColor(kRunProblemColor));
  LabelConnectError->setPalette(alert);
  LabelPortFigures = smallLabel("LabelPortFigures", 67);

  connect(ButtonConnect, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
  connect(ButtonDisconnect, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
  connect(ButtonValReset, &QPushButton::clicked, this, &TMainForm::ButtonValResetClick);
  connect(BitBtnRecvSimu, &QPushButton::clicked, this, &TMainForm::BitBtnRecvSimuClick);
  connect(BitBtnSendSimu, &QPushButton::clicked, this, &TMainForm::BitBtnSendSimuClick);
  // A reason given for a refused message stays in the tooltip until the text is edited.
  connect(EditSimulateSend, &QLineEdit::textChanged, EditSimulateSend, [this] { EditSimulateSend->setToolTip({}); });
  connect(CheckBoxCompileState, &QCheckBox::toggled, this, &TMainForm::CheckBoxCompileStateChange);
}

// Groups: edit (delete, undo, redo), instruments to add, then the chart-memory group at the far
// right.
void TMainForm::BuildPageEdit() {
  QWidget* page = PageEdit;
  Heading(page, tr("Bearbeiten"), 6);
  ButtonDelete = Button(page, "ButtonDelete", tr("Entfernen"), {6, 18, 90, 27});
  ButtonUndo = Button(page, "ButtonUndo", QString(), {6, 52, 44, 27});
  ButtonUndo->setIcon(UndoIcon(false));
  ButtonUndo->setAccessibleName(tr("Rückgängig"));
  ButtonRedo = Button(page, "ButtonRedo", QString(), {52, 52, 44, 27});
  ButtonRedo->setIcon(UndoIcon(true));
  ButtonRedo->setAccessibleName(tr("Wiederholen"));
  connect(ButtonUndo, &QPushButton::clicked, this, &TMainForm::UndoClick);
  connect(ButtonRedo, &QPushButton::clicked, this, &TMainForm::RedoClick);
  // No edit panel exists yet, so both undo buttons start disabled; ConnectUndo refreshes them
  // later.
  ShowUndoState();
  Separator(page, 103);

  Heading(page, tr("Instrumente Hinzufügen"), 110);
  struct Add {
    QPushButton** button;
    const char* name;
    const char* caption;
    void (TMainForm::*handler)();
  };
  const Add adds[] = {
      {&ButtonAddGraph, "ButtonAddGraph", QT_TRANSLATE_NOOP("TMainForm", "+ Analoganzeige"),
       &TMainForm::ButtonAddGraphClick},
      {&ButtonAddDigital, "ButtonAddDigital", QT_TRANSLATE_NOOP("TMainForm", "+ Digitalanzeige"),
       &TMainForm::ButtonAddDigitalClick},
      {&ButtonAddTimeChart, "ButtonAddTimeChart", QT_TRANSLATE_NOOP("TMainForm", "+ Zeitdiagramm"),
       &TMainForm::ButtonAddTimeChartClick},
      {&ButtonAddMultiTimeChart, "ButtonAddMultiTimeChart", QT_TRANSLATE_NOOP("TMainForm", "+ Mehrfachzeitdia"),
       &TMainForm::ButtonAddMultiTimeChartClick},
      {&ButtonAddRemoteLabel, "ButtonAddRemoteLabel", QT_TRANSLATE_NOOP("TMainForm", "+ Fernanzeige"),
       &TMainForm::ButtonAddRemoteLabelClick},
      {&ButtonAddStringSend, "ButtonAddStringSend", QT_TRANSLATE_NOOP("TMainForm", "+ Zeichenausgabe"),
       &TMainForm::ButtonAddStringSendClick},
      {&ButtonAddButton, "ButtonAddButton", QT_TRANSLATE_NOOP("TMainForm", "+ Taster"),
       &TMainForm::ButtonAddButtonClick},
      {&ButtonAddLed, "ButtonAddLed", QT_TRANSLATE_NOOP("TMainForm", "+ Leuchtdiode"), &TMainForm::ButtonAddLedClick},
      {&ButtonAddFileRec, "ButtonAddFileRec", QT_TRANSLATE_NOOP("TMainForm", "+ Dateischreiber"),
       &TMainForm::ButtonAddFileRecClick},
  };
  // Nine buttons in rows of five: index 7 gives column 2, row 1, hence x 366, y 52. The fifth
  // place of the second row stays free for the grid check box.
  for (int i = 0; i < 9; ++i) {
    const int column = i % 5;
    const int row = i / 5;
    QPushButton* b = Button(page, adds[i].name, tr(adds[i].caption),
                            {110 + column * 128, 18 + row * 34, 124, 27});
    connect(b, &QPushButton::clicked, this, adds[i].handler);
    *adds[i].button = b;
  }
  // In the free tenth place of the buttons; undo and redo stand under "Entfernen".
  CheckBoxRaster = FramedCheckBox(page, "CheckBoxRaster", tr("Raster"), {110 + 4 * 128, 52, 124, 27});
  CheckBoxRaster->setToolTip(tr("Zeigt das Raster und richtet Instrumente beim Ziehen daran aus"));
  CheckBoxRaster->setChecked(StoredGrid());
  // The grid choice is stored and, if the edit panel exists, applied to it at once.
  connect(CheckBoxRaster, &QCheckBox::toggled, this, [this](bool on) {
    QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
    settings.setValue(QLatin1String(kGridKey), on);
    if (TEditPanel* panel = RunSheet ? RunSheet->EditPanel() : nullptr) panel->SetGrid(on);
  });
  // Beside the other habit of this user, in a group of its own: the run
  // page's groups leave no room, its status lines need what is left.
  Separator(page, 757);
  // Group starts at 757, seven pixels past the separator like the other groups.
  QLabel* memoryHeading = Heading(page, tr("Speicher für Diagramme"), 764);
  EditChartMemory = new QLineEdit(page);
  EditChartMemory->setObjectName(QStringLiteral("EditChartMemory"));
  EditChartMemory->setGeometry(764, 18, 124, 27);
  memoryHeading->setBuddy(EditChartMemory);
  // The sizes are told in the program's decimal sign, known only after the
  // window is made: they are told again whenever the edit is shown.
  EditChartMemory->installEventFilter(this);
  EditChartMemory->setToolTip(
      tr("Wie viel Speicher die Punkte aller Zeitdiagramme zusammen belegen dürfen, in MiB oder GiB; leer oder 0: "
         "ein Viertel des Arbeitsspeichers. Ist er voll, gehen die ältesten Punkte aller Diagramme zuerst, jedes "
         "Diagramm behält seine neueste Seite."));
  // The budget is set while the window is built, before any chart asks for memory.
  const qint64 chartMemory = StoredChartMemoryMiB();
  ApplyChartMemory(chartMemory);
  ShowChartMemorySetting();
  connect(EditChartMemory, &QLineEdit::editingFinished, this, [this] {
    qint64 mib = 0;
    // A text that does not parse leaves the value in force, shows why below the edit and puts the
    // stored value back in the field.
    if (!ParseChartMemoryMiB(EditChartMemory->text(), mib)) {
      // The value in force stays, and the edit says so.
      QToolTip::showText(EditChartMemory->mapToGlobal(QPoint(0, EditChartMemory->height())),
                         tr("%1 ist keine Speichergröße: bitte etwa 512 MiB oder 4 GiB eingeben, leer für den Standard")
                             .arg(EditChartMemory->text().trimmed()),
                         EditChartMemory);
      ShowChartMemorySetting();
      return;
    }
    // A valid text is bounded, stored, applied and shown again in its normal form: "1,5g" becomes
    // 1536 MiB and reads "1,5 GiB".
    mib = UsableChartMemoryMiB(mib);
    QSettings settings(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
    settings.setValue(QLatin1String(kChartMemoryKey), mib);
    ApplyChartMemory(mib);
    ShowChartMemorySetting();
  });
  connect(ButtonDelete, &QPushButton::clicked, this, &TMainForm::ButtonDeleteClick);
}

// Console page: on/off with its status frame, clearing, connection buttons and a help text.
void TMainForm::BuildPageConsole() {
  QWidget* page = PageConsole;
  Heading(page, tr("Aktion"), 6);
  CheckBox2 = StatusCheckBox(page, "StatusFrame1", "CheckBox2", tr("Konsole aktiv"), {4, 18},
                             StatusFrame1);
  ButtonClear1 = Button(page, "ButtonClear1", tr("Anzeige Löschen"), {6, 52, 124, 27});
  Separator(page, 137);
  Heading(page, tr("Schnittstelle"), 144);
  ButtonConnectConsole = Button(page, "ButtonConnectConsole", tr("Verbinden"), {144, 18, 90, 27});
  ButtonDisconnectConsole =
      Button(page, "ButtonDisconnectConsole", tr("Trennen"), {144, 52, 90, 27});
  Separator(page, 241);
  Heading(page, tr("Hilfe"), 248);
  MemoConsoleHelp = HelpMemo(
      page, "MemoConsoleHelp",
      tr("Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die \n"
         "über Kanal 0 eingehen. Kanal 0 ist reserviert für die Konsole.\n"
         "Zeilenumbrüche werden mit \"\\n\" erzeugt.\n"
         "Bsp: \"#0F12,3;\" (=\"12,3\") oder \"#0SEins\\n;\" (=\"Eins\" mit Umbruch)"),
      {248, 16, 600, 72});

  // The page's connect buttons share the run page's handlers.
  connect(CheckBox2, &QCheckBox::toggled, this, &TMainForm::CheckBox2Change);
  connect(ButtonClear1, &QPushButton::clicked, this, &TMainForm::ButtonClear1Click);
  connect(ButtonConnectConsole, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
  connect(ButtonDisconnectConsole, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
}

// Terminal page, built like the console page.
void TMainForm::BuildPageTerm() {
  QWidget* page = PageTerm;
  Heading(page, tr("Aktion"), 6);
  CheckBox1 = StatusCheckBox(page, "StatusFrame", "CheckBox1", tr("Terminal aktiv"), {4, 18},
                             StatusFrame);
  ButtonClear = Button(page, "ButtonClear", tr("Anzeige Löschen"), {6, 52, 124, 27});
  Separator(page, 137);
  Heading(page, tr("Schnittstelle"), 144);
  ButtonConnectTerm = Button(page, "ButtonConnectTerm", tr("Verbinden"), {144, 18, 90, 27});
  ButtonDisconnectTerm = Button(page, "ButtonDisconnectTerm", tr("Trennen"), {144, 52, 90, 27});
  Separator(page, 241);
  Heading(page, tr("Hilfe"), 248);
  MemoTermHelp = HelpMemo(
      page, "MemoTermHelp",
      tr("Wenn aktiviert, zeigt das Terminal alle eingehenden Zeichen jener \n"
         "Schnittstelle an, welche in der Schnittstellenliste an erster Stelle steht.\n"
         "Gültige Befehle werden im rechten Fenster aufgelistet.\n"
         "Das 'x' zeigt an, dass der Befehl an ein Instrument weitergeleitet wurde."),
      {248, 16, 600, 72});

  connect(CheckBox1, &QCheckBox::toggled, this, &TMainForm::CheckBox1Change);
  connect(ButtonClear, &QPushButton::clicked, this, &TMainForm::ButtonClearClick);
  connect(ButtonConnectTerm, &QPushButton::clicked, this, &TMainForm::ButtonConnectClick);
  connect(ButtonDisconnectTerm, &QPushButton::clicked, this, &TMainForm::ButtonDisconnectClick);
}

// Interface page: delete, the three kinds of port to add, and a help text.
void TMainForm::BuildPageInterface() {
  QWidget* page = PageInterface;
  Heading(page, tr("Bearbeiten"), 6);
  BitBtnEntf = Button(page, "BitBtnEntf", tr("Entfernen"), {6, 18, 90, 27});
  Separator(page, 103);
  Heading(page, tr("Schnittstelle Hinzufügen"), 110);
  BitBtnCom = Button(page, "BitBtnCom", tr("Serielle"), {110, 18, 124, 27});
  BitBtnUDP = Button(page, "BitBtnUDP", tr("UDP-Verbindung"), {110, 52, 124, 27});
  BitBtnTCP = Button(page, "BitBtnTCP", tr("TCP-Verbindung"), {240, 52, 124, 27});
  Separator(page, 371);
  Heading(page, tr("Hilfe"), 378);
  MemoInterfaceHelp =
      HelpMemo(page, "MemoInterfaceHelp",
               tr("Es können mehrere Schnittstellen eingerichtet werden. Diese müssen \n"
                  "allerdings auch verfügbar sein, sonst wird keine der Verbindungen \n"
                  "aufgebaut."),
               {378, 16, 600, 72});

  connect(BitBtnEntf, &QPushButton::clicked, this, &TMainForm::BitBtnEntfClick);
  connect(BitBtnCom, &QPushButton::clicked, this, &TMainForm::BitBtnComClick);
  connect(BitBtnUDP, &QPushButton::clicked, this, &TMainForm::BitBtnUDPClick);
  connect(BitBtnTCP, &QPushButton::clicked, this, &TMainForm::BitBtnTCPClick);
}

// Everything follows the window's width and height. Example at 954 pixels: the tab bar spans 120
// to 819, the status box starts at 822, the dot sits at 913, 13 inside the box's right end, and
// About takes the last kToolBarHeight pixels.
void TMainForm::PlaceAreas() {
  const int W = width();
  const int H = height();
  if (TabBar) TabBar->setGeometry(120, 0, std::max(0, W - 255), 30);
  ConnectStatus3->move(W - 32 - ConnectStatus3->width(), 4);
  PlaceStatusLines();
  // The help texts end at the window's right edge.
  for (QPlainTextEdit* memo : {MemoConsoleHelp, MemoTermHelp, MemoInterfaceHelp})
    if (memo) memo->resize(std::clamp(W - memo->x() - 6, 40, kHelpWidth), memo->height());
  Alive->move(W - 32 - 9, 4 + 9);
  IconButton5->move(W - kToolBarHeight, 0);
  // Pages fill the width at kPageTop; the sheet area takes all height below them.
  Notebook1->setGeometry(0, kPageTop, W, kPageHeight);
  const int sheetTop = kPageTop + kPageHeight;
  const int sheetHeight = std::max(0, H - sheetTop);
  // The sheets give up kPropertyWidth only while the property panel is shown; the panel itself is
  // always placed at the right.
  const int propertyWidth = !PanelProperties->isHidden() ? kPropertyWidth : 0;
  Panel1->setGeometry(0, sheetTop, std::max(0, W - propertyWidth), sheetHeight);
  PanelProperties->setGeometry(W - kPropertyWidth, sheetTop, kPropertyWidth, sheetHeight);
}

void TMainForm::resizeEvent(QResizeEvent*) { PlaceAreas(); }

void TMainForm::SetTabBar(TTabBar* bar) {
  // The bar is made outside this window and placed here.
  TabBar = bar;
  if (TabBar) {
    TabBar->setObjectName(QStringLiteral("TabBar"));
    // The status box and the About button sit on top of the bar's right end.
    ConnectStatus3->raise();
    Alive->raise();
    IconButton5->raise();
  }
  PlaceAreas();
}

void TMainForm::ShowSheet(QWidget* sheet) {
  // Every sheet but the one given is hidden; a null sheet hides all.
  QWidget* sheets[] = {InterfaceSheet, TerminalSheet, ConsoleSheet, RunSheet};
  for (QWidget* s : sheets)
    if (s && s != sheet) s->hide();
  if (sheet) sheet->show();
}

void TMainForm::HideListing() {
  // With a property form, it decides how its listing goes; without one the panel is simply hidden.
  if (PropertyForm) {
    PropertyForm->HideListing();
  } else {
    SetPropertiesVisible(false);
  }
}

void TMainForm::SetPropertiesVisible(bool visible) {
  // Nothing to do when the panel is already in the asked state; otherwise the areas are placed
  // again for the new width.
  if (PanelProperties->isHidden() != visible) return;
  PanelProperties->setVisible(visible);
  PlaceAreas();
}

void TMainForm::MakeSimuPictures() {
  // The pictures follow the buttons' width, so this needs it final: a 28-pixel button gives a
  // 24-pixel icon.
  const QImage pictures[] = {ReceivePicture(), OutputArrowPicture()};
  QPushButton* buttons[] = {BitBtnRecvSimu, BitBtnSendSimu};
  for (int i = 0; i < 2; ++i) {
    const int side = buttons[i]->width() - 4;
    buttons[i]->setIcon(SimuIcon(pictures[i], side));
    buttons[i]->setIconSize(QSize(side, side));
  }
}

// The dot alternates between two fills at each call with the other blink state.
void TMainForm::ShowAlive(bool blinkState) { Alive->SetBrushColor(blinkState ? 0xFFFFFF : 0x000000); }

// The tooltip is set first in every state; after a disconnect the box keeps the failure colour
// while a failure reason is shown.
void TMainForm::ShowConnectionState(TConnectionState state, const QString& toolTip, bool waitingForDevice) {
  SetStatusToolTip(toolTip);
  switch (state) {
    case TConnectionState::Connecting:
      StatusLabel->setText(tr("Verbinden..."));
      ConnectStatus3->SetBrushColor(0x00FFFF);
      break;
    case TConnectionState::Connected:
      StatusLabel->setText(tr("Verbunden"));
      ConnectStatus3->SetBrushColor(0x00FF00);
      Alive->show();
      break;
    case TConnectionState::Disconnected:
      StatusLabel->setText(waitingForDevice ? tr("Getrennt – warte auf Gerät") : tr("Getrennt"));
      ConnectStatus3->SetBrushColor(m_connectFailure.isEmpty() ? kSilver : kConnectFailureColor);
      Alive->hide();
      break;
  }
  // The long waiting text widens the box to the left; the alive dot keeps
  // its place at the right end.
  const int width = std::max(kStatusWidth, StatusLabel->fontMetrics().horizontalAdvance(StatusLabel->text()) + 12);
  if (width != ConnectStatus3->width()) {
    ConnectStatus3->resize(width, ConnectStatus3->height());
    StatusLabel->resize(width, StatusLabel->height());
    PlaceAreas();
  }
  // Opening the ports blocks the window for a moment: paint the state first.
  if (state == TConnectionState::Connecting) ConnectStatus3->repaint();
}

// Label and box carry the same tooltip, so it shows anywhere over the box.
void TMainForm::SetStatusToolTip(const QString& toolTip) {
  // Called on every refresh pass: only a change is worth an update.
  if (toolTip == StatusLabel->toolTip()) return;
  StatusLabel->setToolTip(toolTip);
  ConnectStatus3->setToolTip(toolTip);
}

namespace {
// The whole text is kept for a wider window and shown as the tooltip.
void SetLineText(QLabel* label, const QString& text, const QString& toolTip) {
  // The full text is kept in a property; PlaceStatusLines makes the shown text from it for the
  // width of the moment.
  label->setProperty("fullText", text);
  label->setToolTip(toolTip);
  // An empty text hides the line, which also gives the reason line a second row.
  label->setVisible(!text.isEmpty());
}

// `text` broken at word boundaries into at most `rows` lines of `width`
// pixels; what does not fit ends the last line with "…".
QString WrappedText(const QFontMetrics& fm, const QString& text, int width, int rows) {
  // Takes the longest word-bounded start that fits as one line, up to rows−1 lines, and elides
  // whatever is left on the last line. With rows 1 the loop does not run and the whole text is
  // elided.
  QStringList lines;
  QString rest = text;
  while (!rest.isEmpty() && lines.size() < rows - 1) {
    if (fm.horizontalAdvance(rest) <= width) break;
    qsizetype cut = rest.size();
    // Steps back to the previous space; without one (or only at index 0) it shortens by one
    // character, so a single long word is cut anywhere.
    while (cut > 0 && fm.horizontalAdvance(rest.left(cut)) > width) {
      const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
      cut = space > 0 ? space : cut - 1;
    }
    // Nothing fits, not even one character: the rest is elided on this line.
    if (cut <= 0) break;
    lines << rest.left(cut);
    // The space at the cut is dropped from the next line's start.
    rest = rest.mid(cut).trimmed();
  }
  lines << fm.elidedText(rest, Qt::ElideRight, width);
  return lines.join(QLatin1Char('\n'));
}
}  // namespace

void TMainForm::PlaceStatusLines() {
  // Width from the labels' left edge to 6 pixels short of the window's edge, at least 40.
  const int right = std::max(40, width() - LabelConnectError->x() - 6);
  // The reason may take the figures' row while they are hidden (they show
  // only while connected, when there is no reason).
  const int rows = LabelPortFigures->isHidden() ? 2 : 1;
  const QFontMetrics fm = LabelConnectError->fontMetrics();
  // Height and text are set together, so two rows get twice the line height.
  LabelConnectError->resize(right, rows * kStatusLineHeight);
  LabelConnectError->setText(
      WrappedText(fm, LabelConnectError->property("fullText").toString(), right, rows));
  LabelPortFigures->resize(right, kStatusLineHeight);
  // The figures always keep one line, elided at the right.
  LabelPortFigures->setText(LabelPortFigures->fontMetrics().elidedText(
      LabelPortFigures->property("fullText").toString(), Qt::ElideRight, right));
}

// Only the first line of the reason is shown; the whole reason is the tooltip.
void TMainForm::ShowConnectFailure(const QString& reason) {
  const QString line = reason.section(QLatin1Char('\n'), 0, 0);
  // The same reason again changes nothing, so repeated reports do not relayout.
  if (reason == m_connectFailureText) return;
  m_connectFailureText = reason;
  m_connectFailure = line;
  SetLineText(LabelConnectError, line, reason);
  PlaceStatusLines();
  if (!line.isEmpty()) {
    ConnectStatus3->SetBrushColor(kConnectFailureColor);
  } else if (ConnectStatus3->BrushColor() == kConnectFailureColor) {
    ConnectStatus3->SetBrushColor(kSilver);
  }
}

void TMainForm::ShowPortFigures(const QString& line, const QString& detail) {
  // Only a change in line or detail updates the label and relayouts.
  if (line == LabelPortFigures->property("fullText").toString() && detail == LabelPortFigures->toolTip()) return;
  SetLineText(LabelPortFigures, line, detail);
  PlaceStatusLines();
}

// The check boxes hold the stored settings, so these read them without opening the settings.
bool TMainForm::AutoReconnect() const { return CheckBoxAutoReconnect->isChecked(); }

bool TMainForm::GridShown() const { return CheckBoxRaster->isChecked(); }

void TMainForm::ShowRunProblems(const QStringList& lines) {
  const bool alert = !lines.isEmpty();
  // Only a change between no problems and some changes the colour; the lines themselves are not
  // shown here.
  if (alert == m_runProblemAlert) return;
  m_runProblemAlert = alert;
  if (alert) {
    QPalette pal = StatusLabel->palette();
    pal.setColor(QPalette::WindowText, ToQColor(kRunProblemColor));
    StatusLabel->setPalette(pal);
  } else {
    // Back to the colour the label had from its parent.
    StatusLabel->setPalette(QPalette());
  }
}

void TMainForm::ShowChartMemorySetting() {
  // The placeholder tells the default size, the text the stored setting; the edit's current text
  // plays no part.
  EditChartMemory->setPlaceholderText(tr("Standard: %1").arg(MemorySizeText(TChartBudget::DefaultLimit())));
  EditChartMemory->setText(ChartMemorySettingText(StoredChartMemoryMiB()));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // On showing, the edit is written again in the decimal sign now in force, but not while it has
  // focus, which would overwrite what is being typed.
  if (watched == EditChartMemory && event->type() == QEvent::Show && !EditChartMemory->hasFocus())
    ShowChartMemorySetting();
  if (event->type() == QEvent::KeyPress && (watched == EditSimulateRecv || watched == EditSimulateSend)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter in a manual edit runs its button and is swallowed, so the edit does nothing more with
    // it.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == EditSimulateRecv) {
        BitBtnRecvSimuClick();
      } else {
        BitBtnSendSimuClick();
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The project may refuse to be discarded, for example when the user cancels; only after that are
// the connections closed.
bool TMainForm::FormCloseQuery() {
  if (m_context.FileHandling && !m_context.FileHandling->MayDiscardProject()) return false;
  m_context.Disconnect();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  // Closed is emitted only for an accepted close.
  event->accept();
  emit Closed();
}

// --- handlers -------------------------------------------------------------------

void TMainForm::ButtonConnectClick() { m_context.Connect(); }
void TMainForm::ButtonDisconnectClick() { m_context.Disconnect(); }

void TMainForm::ButtonValResetClick() {
  // A copy: a reset must not be disturbed by a list that changes under it.
  const std::vector<TPXElement*> elements = ElementList();
  for (TPXElement* e : elements) e->ResetValue();
}

void TMainForm::BitBtnRecvSimuClick() {
  // The text is decoded as though it had arrived, under the terminal's decode lock; the band turns
  // green if the decoder forwarded it, red if not, and a refresh pass shows the new values at
  // once.
  const std::string message = ManualMessage(EditSimulateRecv->text());
  bool forwarded = false;
  {
    std::scoped_lock lock(m_context.Terminal.DecodeLock);
    m_context.Terminal.Decoder(message, forwarded);
  }
  TAnim::Create(PanelRecvSimu, forwarded ? TAnim::kGreen : TAnim::kRed, kBlockHeight, PanelRecvSimu->width());
  m_context.RefreshPass();
}

void TMainForm::BitBtnSendSimuClick() {
  // Not connected: yellow, and nothing is sent.
  if (!m_context.Connected()) {
    TAnim::Create(PanelSendSimu, TAnim::kYellow, kBlockHeight, PanelSendSimu->width());
    return;
  }
  // Whole or not at all: a cut message would lose its ';' and reach no
  // receiver. The field's tooltip keeps the reason until the text changes.
  const QByteArray bytes = EditSimulateSend->text().toUtf8();
  const std::string_view message(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // The limit is in bytes, so text that looks short can still be too long; the message is refused
  // whole, never cut like received simulations.
  if (!TTerminal::FitsMessage(message)) {
    const QString reason =
        tr("Nicht gesendet: zu lang (%1 Bytes, höchstens %2; Umlaute und € zählen mehrfach)")
            .arg(bytes.size())
            .arg(TTerminal::kMaxMessage);
    EditSimulateSend->setToolTip(reason);
    QToolTip::showText(EditSimulateSend->mapToGlobal(QPoint(0, EditSimulateSend->height())), reason,
                       EditSimulateSend);
    TAnim::Create(PanelSendSimu, TAnim::kRed, kBlockHeight, PanelSendSimu->width());
    return;
  }
  // Yellow also when a port refused the message (its send queue full).
  const bool accepted = m_context.Terminal.Send(message);
  TAnim::Create(PanelSendSimu, accepted ? TAnim::kGreen : TAnim::kYellow, kBlockHeight, PanelSendSimu->width());
}

// The wish is stored and then every instrument shows or clears its compile state.
void TMainForm::CheckBoxCompileStateChange() {
  const bool wanted = CheckBoxCompileState->isChecked();
  SetCompileStateWanted(wanted);
  if (wanted) {
    ShowCompileStateAll();
  } else {
    ClearCompileStateAll();
  }
}

void TMainForm::CheckBox2Change() {
  // Without a console nothing changes; otherwise it shows whether it is active and connected.
  if (!m_context.Cons) return;
  m_context.Cons->SetActive(CheckBox2->isChecked());
  m_context.Cons->ShowStatus(m_context.Connected());
}

void TMainForm::ButtonClear1Click() {
  if (m_context.Cons) m_context.Cons->Clear();
}

void TMainForm::CheckBox1Change() {
  // The terminal listens on port 1 while active and on 0 otherwise, even with no terminal window.
  const bool active = CheckBox1->isChecked();
  if (m_context.Term) {
    m_context.Term->SetActive(active);
    m_context.Term->ShowStatus(m_context.Connected());
  }
  m_context.SetTerminalPort(active ? 1 : 0);
}

void TMainForm::ButtonClearClick() {
  if (m_context.Term) m_context.Term->Clear();
}

void TMainForm::ButtonDeleteClick() {
  if (TEditPanel* panel = EditPanel()) panel->DeleteMarked();
}

// Null until a run sheet with an edit panel exists; every edit command checks for it.
TEditPanel* TMainForm::EditPanel() const { return RunSheet ? RunSheet->EditPanel() : nullptr; }

// Undo is allowed only in the edit and interface modes; with no tab bar the mode is −1 and it is
// refused.
bool TMainForm::UndoAllowed() const {
  const int mode = TabBar ? TabBar->Selected : -1;
  return mode == TSheetSelect::kEdit || mode == TSheetSelect::kInterface;
}

void TMainForm::UndoClick() {
  TEditPanel* panel = EditPanel();
  if (!panel || !UndoAllowed()) return;
  // Instruments and ports change only while nothing is decoded into them.
  if (m_context.Connected()) m_context.Disconnect();
  panel->Undo();
}

void TMainForm::RedoClick() {
  TEditPanel* panel = EditPanel();
  if (!panel || !UndoAllowed()) return;
  // Disconnects first, as undo does, before redo changes instruments or ports.
  if (m_context.Connected()) m_context.Disconnect();
  panel->Redo();
}

// Both buttons follow the stack; their tooltips name the step that would be undone or redone.
void TMainForm::ShowUndoState() {
  const TEditPanel* panel = EditPanel();
  const QUndoStack* stack = panel ? panel->UndoStack() : nullptr;
  const bool canUndo = stack && stack->canUndo();
  const bool canRedo = stack && stack->canRedo();
  ButtonUndo->setEnabled(canUndo);
  ButtonRedo->setEnabled(canRedo);
  ButtonUndo->setToolTip(canUndo ? tr("Rückgängig: %1").arg(stack->undoText()) : tr("Rückgängig"));
  ButtonRedo->setToolTip(canRedo ? tr("Wiederholen: %1").arg(stack->redoText()) : tr("Wiederholen"));
}

// A null panel is ignored; the buttons follow both index and clean changes of its stack from now
// on.
void TMainForm::ConnectUndo(TEditPanel* panel) {
  if (!panel) return;
  QUndoStack* stack = panel->UndoStack();
  connect(stack, &QUndoStack::indexChanged, this, &TMainForm::ShowUndoState);
  connect(stack, &QUndoStack::cleanChanged, this, &TMainForm::ShowUndoState);
  ShowUndoState();
}

// All ports, and nothing else, are written as project text; the stream's result is not used.
std::string TMainForm::PortsText() const {
  std::vector<TFLSaveItem> ports;
  for (TPXPort* port : TPXPort::PortList()) ports.push_back({port, port->PXFileLoadSet, false});
  std::ostringstream text;
  (void)m_context.FileLoad.SaveToStream(text, ports, {});
  return std::move(text).str();
}

// Disconnects before ports go, forgets the sheet's marks before the ports they point at are
// deleted, reloads the ports from the text, relays the boxes and picks the terminal's port again
// from its check box.
void TMainForm::RestorePorts(const std::string& text) {
  m_context.Disconnect();
  if (InterfaceSheet) InterfaceSheet->ForgetMarks();
  TPXPort::DeleteAllPorts();
  // The text holds port sections only; the loader makes each port again.
  (void)m_context.FileLoad.LoadFromBytes(text);
  if (InterfaceSheet) InterfaceSheet->RelayoutBoxes();
  m_context.SetTerminalPort(CheckBox1 && CheckBox1->isChecked() ? 1 : 0);
}

// The "before" text is taken only when an edit panel exists; without one the change still runs but
// leaves no undo step. The step holds both texts and RestorePorts to load either.
void TMainForm::ChangePorts(const QString& stepName, const std::function<void()>& change) {
  TEditPanel* panel = EditPanel();
  const std::string before = panel ? PortsText() : std::string();
  change();
  if (!panel) return;
  panel->PushTextChange(stepName, before, PortsText(), [this](const std::string& text) { RestorePorts(text); });
}

// Through the edit panel, which can record the addition; without one, straight onto the run
// sheet's area.
void TMainForm::AddInstrumentOfKind(int KindNumber) {
  if (TEditPanel* panel = EditPanel()) {
    panel->AddInstrumentOfKind(KindNumber);
  } else if (RunSheet) {
    AddInstrument(KindNumber, RunSheet->SheetArea());
  }
}

// A kind that does not exist yet adds nothing.
void TMainForm::ButtonAddGraphClick() { AddInstrumentOfKind(1); }
void TMainForm::ButtonAddDigitalClick() { AddInstrumentOfKind(2); }
void TMainForm::ButtonAddTimeChartClick() { AddInstrumentOfKind(3); }
void TMainForm::ButtonAddMultiTimeChartClick() { AddInstrumentOfKind(4); }
void TMainForm::ButtonAddRemoteLabelClick() { AddInstrumentOfKind(5); }
void TMainForm::ButtonAddStringSendClick() { AddInstrumentOfKind(6); }
// Kind 7 has no button on this page.
void TMainForm::ButtonAddButtonClick() { AddInstrumentOfKind(8); }
void TMainForm::ButtonAddLedClick() { AddInstrumentOfKind(9); }
void TMainForm::ButtonAddFileRecClick() { AddInstrumentOfKind(10); }

// The project is marked changed only if the number of ports changed: with nothing marked, nothing
// is.
void TMainForm::BitBtnEntfClick() {
  if (!InterfaceSheet) return;
  ChangePorts(tr("Schnittstelle entfernen"), [this] {
    const std::size_t before = TPXPort::PortList().size();
    InterfaceSheet->DeleteMarked();
    if (TPXPort::PortList().size() != before) MarkProjectChanged();
  });
}

// A new port's box joins the bottom of the list, unmarked. A port added by
// the user is a change of the project; one made by loading is not.
void TMainForm::BitBtnComClick() {
  // port is filled inside the change and shown after it, so the undo snapshot is taken before the
  // box appears; without an interface sheet the port exists but gets no box here.
  TPXPort* port = nullptr;
  ChangePorts(tr("Schnittstelle hinzufügen"), [&port] {
    port = new TComPort();
    MarkProjectChanged();
  });
  if (InterfaceSheet) InterfaceSheet->ShowNewPort(port);
}

void TMainForm::BitBtnUDPClick() {
  TPXPort* port = nullptr;
  ChangePorts(tr("Schnittstelle hinzufügen"), [&port] {
    port = new TUDPPort();
    MarkProjectChanged();
  });
  if (InterfaceSheet) InterfaceSheet->ShowNewPort(port);
}

void TMainForm::BitBtnTCPClick() {
  TPXPort* port = nullptr;
  ChangePorts(tr("Schnittstelle hinzufügen"), [&port] {
    port = new TTCPPort();
    MarkProjectChanged();
  });
  if (InterfaceSheet) InterfaceSheet->ShowNewPort(port);
}

void TMainForm::NewClick() {
  if (m_context.FileHandling) m_context.FileHandling->New();
}

void TMainForm::OpenClick() {
  if (m_context.FileHandling) m_context.FileHandling->Open();
}

void TMainForm::SaveAsClick() {
  if (m_context.FileHandling) m_context.FileHandling->SaveAs();
}

void TMainForm::SaveClick() {
  if (m_context.FileHandling) m_context.FileHandling->Save();
}

// Goes through closeEvent, so Ctrl+Q asks about unsaved changes like the window's close button.
void TMainForm::QuitClick() { close(); }

// The existing About form is shown and brought to the front; without one nothing happens.
void TMainForm::IconButton5Click() {
  if (!m_context.FormAbout) return;
  m_context.FormAbout->show();
  m_context.FormAbout->raise();
  m_context.FormAbout->activateWindow();
}
