/*
 * Shared plumbing for all instruments: packed-colour and font conversion, UTF-8 text cutting,
 * label and frame painting, and the global registry that ties instruments to the receive path.
 * Each TPXElement adds itself to ElementList on construction with a serial number.
 * BuildDependencies compiles every instrument and rebuilds DisplayList from those with Displays
 * set. RefreshDisplays then redraws the changed ones, most of them under the terminal's
 * DecodeLock. Destruction leaves the receive path, which rebuilds the terminal's trigger lists
 * without the dying instrument. The module-wide state below is set through SetReceivePath,
 * SetEditingHooks, SetConnectedQuery and SetSendPath; while no terminal is set, all locking and
 * trigger work is skipped.
 */
#include "uPXControls.h"

#include "formula/UDependencies.h"
#include "protocol/uTerminal.h"

#include <QApplication>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QStyle>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Set by SetReceivePath; while g_terminal is null, no function here takes DecodeLock or touches
// trigger lists.
TTerminal* g_terminal = nullptr;
TRecalc* g_recalc = nullptr;
TEditingHooks g_hooks;
std::function<bool()> g_connected;
std::function<bool(std::string_view)> g_send;
// Wanted is the user's setting; shown is whether compile colours are on the frames right now.
bool g_compileStateWanted = false;
bool g_compileStateShown = false;
bool g_blinkState = false;
uint32_t g_lastSerial = 0;
// One-shot number set by TSerialReuse and taken by the next construction; 0 means none pending.
uint32_t g_reusedSerial = 0;
// Set by THiddenCreation; while true, FinishCreate leaves new instruments hidden.
bool g_createHidden = false;
// Kind numbers outside 0..15 are neither stored nor found.
constexpr int kKindSlots = 16;
TFLSet* g_classSets[kKindSlots] = {};

// Serial numbers start at 1 and are never reused within a run; the counter
// would need four billion instruments to come round.
uint32_t nextSerial() {
  // A pending reused number is handed out once and cleared. For example, after TSerialReuse(7) the
  // next instrument gets 7 and the one after gets g_lastSerial + 1.
  if (g_reusedSerial != 0) return std::exchange(g_reusedSerial, 0);
  // Skips 0 on wrap-around, because 0 is the "none" value of g_reusedSerial and TSerialReuse.
  if (++g_lastSerial == 0) ++g_lastSerial;
  return g_lastSerial;
}

void eraseFrom(std::vector<TPXElement*>& list, const TPXElement* element) {
  // Erase-remove drops every occurrence, not just the first.
  list.erase(std::remove(list.begin(), list.end(), element), list.end());
}

// Puts an instrument back into the trigger lists from its last compile, the
// way the dependency rebuild registered it. Runs under DecodeLock.
void reregister(TTerminal& terminal, TPXElement* e) {
  // An instrument whose last compile failed was never registered and stays out.
  if (!e->SourceValid) return;
  if (e->InputKind == kInputFormula) {
    for (int i = 0; i < e->SourceChannels.Count(); ++i) {
      const int c = e->SourceChannels[i];
      // The Contains check keeps a channel named twice in one formula from triggering the
      // instrument twice.
      if (!terminal.Channels[c].Triggers.Contains(e)) terminal.AddTrigger(c, e);
    }
  } else if ((e->InputKind == kInputTextChannel || e->InputKind == kInputOutputChannel) &&
             e->SourceChannels.Count() == 1) {
    const int c = e->SourceChannels[0];
    if (!terminal.Channels[c].Triggers.Contains(e)) terminal.AddTrigger(c, e);
  }
}

}  // namespace

// Packed layout is red in the low byte, green in the next and blue in the third; the top byte is
// ignored. For example, 0x123456 gives red 0x56, green 0x34 and blue 0x12.
QColor ToQColor(uint32_t color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

uint32_t FromQColor(const QColor& color) {
  // toRgb converts HSV or other specs first; alpha is dropped.
  const QColor c = color.toRgb();
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

// Counts UTF-8 code points by counting bytes that are not continuation bytes (10xxxxxx), and cuts
// just before the lead byte of the first character past the limit, so no character is ever split.
// For example, "héllo" with maxChars 2 returns "hé", and maxChars 0 returns an empty string.
std::string CutText(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

QFont TPXFont::ToQFont() const {
  QFont f;
  // An empty name or "default" keeps the application's default family.
  if (!Name.isEmpty() && Name != QStringLiteral("default")) f.setFamily(Name);
  // Size 0 or below keeps the default size; larger sizes are capped at kMaxFontSize.
  if (Size > 0) f.setPointSize(std::min(Size, kMaxFontSize));
  f.setBold(Bold);
  f.setItalic(Italic);
  f.setUnderline(Underline);
  f.setStrikeOut(StrikeOut);
  return f;
}

TFLFont TPXFont::ToFLFont() const {
  TFLFont f;
  f.Name = Name.toStdString();
  f.Size = Size;
  f.Color = Color;
  f.Bold = Bold;
  f.Italic = Italic;
  f.StrikeOut = StrikeOut;
  f.Underline = Underline;
  return f;
}

TPXFont TPXFont::FromFLFont(const TFLFont& font) {
  TPXFont f;
  f.Name = QString::fromStdString(font.Name);
  f.Size = font.Size;
  f.Color = font.Color;
  f.Bold = font.Bold;
  f.Italic = font.Italic;
  f.StrikeOut = font.StrikeOut;
  f.Underline = font.Underline;
  return f;
}

TPXFont BoundedFont(TPXFont font) {
  // Negative sizes become 0, which ToQFont reads as the default size. The name is cut to
  // kMaxFontName UTF-16 units.
  font.Size = std::max(font.Size, 0);
  if (font.Name.size() > static_cast<qsizetype>(kMaxFontName)) font.Name.truncate(static_cast<qsizetype>(kMaxFontName));
  return font;
}

void ApplyFont(QWidget* control, const TPXFont& font) {
  if (!control) return;
  control->setFont(font.ToQFont());
  const QPalette platform = QApplication::palette(control);
  QPalette pal = control->palette();
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    // kDefaultFontColor means the colour follows the platform palette for each role. All three
    // roles are set so labels, buttons and edits pick up the same colour.
    const QColor colour = font.Color == kDefaultFontColor ? platform.color(role) : ToQColor(font.Color);
    pal.setColor(role, colour);
  }
  control->setPalette(pal);
}

QColor LabelTextColour(const TPXFont& font) {
  // Uses the palette Qt keeps for QLabel, which may differ from the widget's own palette.
  return font.Color == kDefaultFontColor ? QApplication::palette("QLabel").color(QPalette::WindowText)
                                         : ToQColor(font.Color);
}

namespace {
constexpr int kAlignmentMask = Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask;
}  // namespace

void PaintLabelText(QPainter& p, const QRect& area, int flags, const QString& text, const QFont& font,
                    const QColor& colour) {
  // Nothing is drawn for empty text or an empty area.
  if (text.isEmpty() || area.width() <= 0 || area.height() <= 0) return;
  const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
  const auto align = Qt::Alignment(flags & kAlignmentMask);
  // Logical alignment becomes visual alignment for the text's own direction, so a leading
  // alignment puts right-to-left text on the right. The forced direction flag keeps drawText from
  // choosing another direction.
  flags = (flags & ~static_cast<int>(kAlignmentMask)) | static_cast<int>(QStyle::visualAlignment(direction, align)) |
          (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
  p.save();
  // The clip is intersected with any existing clip so text never spills outside area; save and
  // restore undo the clip, font and pen.
  p.setClipRect(area, Qt::IntersectClip);
  p.setFont(font);
  // Keeps the current pen width and replaces only the colour.
  p.setPen(QPen(QBrush(colour), p.pen().widthF()));
  p.drawText(area, flags, text);
  p.restore();
}

TPXFont TPXFont::FromQFont(const QFont& font, uint32_t color) {
  TPXFont f;
  f.Name = font.family();
  // QFont::pointSize returns -1 for fonts sized in pixels; BoundedFont later turns that into 0,
  // the default size.
  f.Size = font.pointSize();
  f.Color = color;
  f.Bold = font.bold();
  f.Italic = font.italic();
  f.Underline = font.underline();
  f.StrikeOut = font.strikeOut();
  return f;
}

// ---------------------------------------------------------------------------

TFrameShape::TFrameShape(QWidget* parent) : QWidget(parent) {
  setObjectName("Frame");
  // Clicks belong to the instrument, not to its background.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // It fills every pixel with an opaque brush, so Qt may skip whatever lies
  // beneath it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFrameShape::SetBrushColor(uint32_t color) {
  // Each setter stores the value and schedules a repaint.
  m_brushColor = color;
  update();
}

void TFrameShape::SetPenColor(uint32_t color) {
  m_penColor = color;
  update();
}

void TFrameShape::SetPenWidth(int width) {
  m_penWidth = width;
  update();
}

void TFrameShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p, rect(), m_brushColor, m_penColor, m_penWidth);
}

void TFrameShape::Paint(QPainter& p, const QRect& area, uint32_t brushColor, uint32_t penColor, int penWidth) {
  // The brush fills the whole area first, and the pen is drawn on top of it.
  p.fillRect(area, ToQColor(brushColor));
  // A pen width of 0 means no outline.
  if (penWidth <= 0) return;
  // Where whole pixels stay whole and the pen fits inside, the stroke below
  // covers exactly a band of the pen's width along each edge. Four filled
  // bands give the same pixels at a fraction of the cost of stroking the
  // outline, which took a tenth of a repaint of a screen full of instruments.
  const QTransform& device = p.deviceTransform();
  if (device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
      device.dy() == std::round(device.dy()) && !p.testRenderHint(QPainter::Antialiasing) &&
      area.width() > 2 * penWidth && area.height() > 2 * penWidth) {
    const QColor ink = ToQColor(penColor);
    // Height left for the side bands between the top and bottom bands. For example, with a 100x50
    // area and pen 3, the top covers rows 0-2, the bottom rows 47-49, and each side band is 44
    // rows tall.
    const int inner = area.height() - 2 * penWidth;
    p.fillRect(QRect(area.left(), area.top(), area.width(), penWidth), ink);
    p.fillRect(QRect(area.left(), area.bottom() - penWidth + 1, area.width(), penWidth), ink);
    p.fillRect(QRect(area.left(), area.top() + penWidth, penWidth, inner), ink);
    p.fillRect(QRect(area.right() - penWidth + 1, area.top() + penWidth, penWidth, inner), ink);
    return;
  }
  // The stroke is centred on a rectangle inset by half the pen, so all of it
  // stays inside and the child controls at FrameWidth just meet its edge.
  QPen pen(ToQColor(penColor));
  pen.setWidth(penWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  p.save();
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // For example, with pen 3 the outline rectangle is inset by 1.5, so the 3-pixel stroke spans
  // exactly from the area's edge to 3 pixels inside it.
  const qreal half = penWidth / 2.0;
  p.drawRect(QRectF(area.left() + half, area.top() + half, area.width() - penWidth, area.height() - penWidth));
  p.restore();
}

// ---------------------------------------------------------------------------

void SetEditingHooks(TEditingHooks hooks) { g_hooks = std::move(hooks); }

// Function-local static, built on first use; it holds instruments in construction order.
std::vector<TPXElement*>& ElementList() {
  static std::vector<TPXElement*> list;
  return list;
}

std::vector<TPXElement*>& DisplayList() {
  static std::vector<TPXElement*> list;
  return list;
}

TFLSet* ClassFileLoadSet(int KindNumber) {
  // Out-of-range kind numbers yield null instead of reading past the table.
  return KindNumber >= 0 && KindNumber < kKindSlots ? g_classSets[KindNumber] : nullptr;
}

void SetClassFileLoadSet(int KindNumber, TFLSet* set) {
  if (KindNumber >= 0 && KindNumber < kKindSlots) g_classSets[KindNumber] = set;
}

void ForgetClassFileLoadSets() {
  // Only the pointers are dropped; the sets themselves are left as they are.
  for (TFLSet*& set : g_classSets) set = nullptr;
}

TPXElement* FindElementBySerial(uint32_t serial) {
  // Linear search; it returns null when no live instrument has the number.
  for (TPXElement* e : ElementList())
    if (e->SerialNumber == serial) return e;
  return nullptr;
}

TSerialReuse::TSerialReuse(uint32_t serial) {
  // Only numbers this run gave out, and none that is in use.
  g_reusedSerial = serial != 0 && serial <= g_lastSerial && !FindElementBySerial(serial) ? serial : 0;
}

// Clears any unused pending number, so reuse applies only to construction inside the guard's
// scope.
TSerialReuse::~TSerialReuse() { g_reusedSerial = 0; }

// Saves the outer setting and restores it on destruction, so guards can nest.
THiddenCreation::THiddenCreation() : m_outer(std::exchange(g_createHidden, true)) {}
THiddenCreation::~THiddenCreation() { g_createHidden = m_outer; }

// The serial is drawn in the initialiser list, and the instrument joins ElementList before any
// frame exists.
TPXElement::TPXElement(QWidget* parent, bool ownFrame) : QWidget(parent), SerialNumber(nextSerial()) {
  ElementList().push_back(this);
  // The frame covers the whole instrument with an opaque brush. Declaring
  // that lets Qt skip instruments hidden under others, which keeps painting a
  // sheet of many stacked instruments cheap.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Starts at zero size; the subclass sizes it, and FinishCreate syncs the layout.
  setGeometry(0, 0, 0, 0);
  // Classes with their own frame have no Frame child; they paint the frame through PaintFrame from
  // m_brushColor and m_penColor.
  if (ownFrame) return;
  Frame = new TFrameShape(this);
  Frame->SetBrushColor(m_brushColor);
  Frame->SetPenColor(m_penColor);
  Frame->SetPenWidth(FrameWidth);
  Frame->setGeometry(rect());
}

// The member colour is kept in both cases, so PaintFrame and FrameBrushColor stay in step with the
// Frame child.
void TPXElement::SetFrameBrushColor(uint32_t color) {
  m_brushColor = color;
  if (Frame) {
    Frame->SetBrushColor(color);
  } else {
    update();
  }
}

void TPXElement::SetFramePenColor(uint32_t color) {
  m_penColor = color;
  if (Frame) {
    Frame->SetPenColor(color);
  } else {
    update();
  }
}

// Classes with a Frame child may set its colours directly.
uint32_t TPXElement::FrameBrushColor() const { return Frame ? Frame->BrushColor() : m_brushColor; }
uint32_t TPXElement::FramePenColor() const { return Frame ? Frame->PenColor() : m_penColor; }

void TPXElement::PaintFrame(QPainter& p) const {
  TFrameShape::Paint(p, rect(), m_brushColor, m_penColor, FrameWidth);
}

TPXElement::~TPXElement() {
  // Leaves the trigger lists while the instrument is still in ElementList; reregister skips it
  // explicitly anyway.
  LeaveReceivePath();
  eraseFrom(ElementList(), this);
  if (EditComp && g_hooks.DestroyEditComp) g_hooks.DestroyEditComp(EditComp);
  EditComp = nullptr;
}

void TPXElement::LeaveReceivePath() {
  // Runs only once, so a subclass destructor that calls it first makes the base call a no-op.
  if (m_leftReceivePath) return;
  m_leftReceivePath = true;
  eraseFrom(DisplayList(), this);
  if (!g_terminal) return;
  // The lock is held across the scan and the rebuild, so the decoder never sees partly rebuilt
  // lists.
  std::scoped_lock lock(g_terminal->DecodeLock);
  bool registered = false;
  for (const TKanal& k : g_terminal->Channels) {
    if (k.Triggers.Contains(this)) {
      registered = true;
      break;
    }
  }
  // An instrument in no trigger list needs no rebuild.
  if (!registered) return;
  // Trigger lists cannot drop one entry, so they are rebuilt from the last
  // compile of everybody else, in stacking order as the rebuild made them.
  g_terminal->ClearTriggers();
  for (TPXElement* e : ElementList())
    if (e != this) reregister(*g_terminal, e);
}

void TPXElement::FinishCreate() {
  // Lays out the children before the edit component is created, so it sees the final size.
  SyncFrame();
  if (g_hooks.CreateEditComp) EditComp = g_hooks.CreateEditComp(this);
  // Instruments created under THiddenCreation stay hidden.
  if (!g_createHidden) show();
}

void TPXElement::SetPendingValue(double V) { TElementCore::SetPendingValue(V); }

// The base has no picture to refresh; it only clears the change flag.
void TPXElement::UpdateDisplay() { Changed = false; }
void TPXElement::ResetValue() {}
void TPXElement::StreamStart() {}
void TPXElement::StreamStop() {}
void TPXElement::UpdateCaption() {}
void TPXElement::SourceChanged() {}
void TPXElement::ElementResize() {}
TPXElement* TPXElement::Duplicate() { return nullptr; }

TPXElement* TPXElement::DuplicateThroughSection() {
  // Without a section or creator there is no copy.
  if (!PXFileLoadSet || !PXFileLoadSet->Creator) return nullptr;
  auto* copy = dynamic_cast<TPXElement*>(PXFileLoadSet->Creator());
  // A creator that returns null, or something that is not a TPXElement, yields no copy.
  if (!copy) return nullptr;
  // One picture refresh at the end instead of one per copied value.
  copy->SetUpdating(true);
  PXFileLoadSet->ValueCopy(*this, *copy);
  // The copy is placed at the origin, whatever the position of the original.
  copy->SetLeft(0);
  copy->SetTop(0);
  copy->SetUpdating(false);
  return copy;
}

void TPXElement::ShowCompileState() {
  if (IsChild) return;
  // A valid source gets the ok colour, an empty one the empty colour, and anything else the error
  // colour. Child instruments are skipped.
  SetFramePenColor(SourceValid ? kCompileOk : SourceEmpty ? kCompileEmpty : kCompileError);
}

void TPXElement::ClearCompileState() {
  if (IsChild) return;
  // Restores the user's frame colour.
  SetFramePenColor(FrameColor);
}

uint32_t TPXElement::GetBckGndColor() const { return FrameBrushColor(); }

void TPXElement::SetBckGndColor(uint32_t C) {
  SetFrameBrushColor(C);
  RefreshEditComp();
}

void TPXElement::RefreshEditComp() {
  // While Updating is set, refreshes are dropped; SetUpdating(false) makes one refresh at the end.
  if (Updating || !EditComp || !g_hooks.RefreshEditComp) return;
  g_hooks.RefreshEditComp(EditComp);
}

void TPXElement::SetUpdating(bool B) {
  Updating = B;
  if (!B) RefreshEditComp();
}

void TPXElement::SetDenom(std::string text) {
  // Cut to kMaxDenom code points, never splitting a UTF-8 character.
  Denom = CutText(text, kMaxDenom);
  UpdateCaption();
  RefreshEditComp();
}

void TPXElement::SetSource(std::string text) {
  Source = CutText(text, kMaxSource);
  SourceChanged();
  RefreshEditComp();
}

void TPXElement::SetLeft(int left) {
  // Positions are clamped to 0..kMaxPosition. The RedrawMarks hook, when set, runs after every
  // move.
  move(std::clamp(left, 0, kMaxPosition), y());
  RefreshEditComp();
  if (g_hooks.RedrawMarks) g_hooks.RedrawMarks();
}

void TPXElement::SetTop(int top) {
  move(x(), std::clamp(top, 0, kMaxPosition));
  RefreshEditComp();
  if (g_hooks.RedrawMarks) g_hooks.RedrawMarks();
}

void TPXElement::SetWidth(int w) {
  // SyncFrame is called directly, because a hidden instrument gets no resize event.
  resize(std::clamp(w, 0, kMaxExtent), height());
  SyncFrame();
  RefreshEditComp();
  if (g_hooks.RedrawMarks) g_hooks.RedrawMarks();
}

void TPXElement::SetHeight(int h) {
  resize(width(), std::clamp(h, 0, kMaxExtent));
  SyncFrame();
  RefreshEditComp();
  if (g_hooks.RedrawMarks) g_hooks.RedrawMarks();
}

void TPXElement::SetFrameColor(uint32_t C) {
  FrameColor = C;
  SetFramePenColor(C);
  RefreshEditComp();
}

void TPXElement::SetFrameWidth(int W) {
  // Clamped to 0..kMaxFrameWidth before it reaches the pen.
  FrameWidth = std::clamp(W, 0, kMaxFrameWidth);
  if (Frame) {
    Frame->SetPenWidth(FrameWidth);
  } else {
    update();
  }
  // Lets child controls follow the new inset.
  ElementResize();
  RefreshEditComp();
}

void TPXElement::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  SyncFrame();
}

// A hidden instrument gets its resize event only when it is shown; the
// frame and the layout must follow at once, for the edit picture.
void TPXElement::SyncFrame() {
  // Does nothing if the size is unchanged, so resizeEvent and the explicit calls after a resize do
  // the layout only once.
  if (m_syncedSize == size()) return;
  m_syncedSize = size();
  if (Frame) Frame->setGeometry(rect());
  ElementResize();
}

// ---------------------------------------------------------------------------

void SetReceivePath(TTerminal* terminal, TRecalc* recalc) {
  g_terminal = terminal;
  g_recalc = recalc;
}

std::unique_lock<std::mutex> LockReceivePath() {
  // With no terminal, returns an empty lock that owns nothing.
  if (!g_terminal) return {};
  return std::unique_lock<std::mutex>(g_terminal->DecodeLock);
}

void DetachAllFromReceivePath() {
  // The display list is always emptied; trigger lists are cleared only when a terminal exists.
  DisplayList().clear();
  if (!g_terminal) return;
  std::scoped_lock lock(g_terminal->DecodeLock);
  g_terminal->ClearTriggers();
}

void BuildDependencies() {
  std::vector<TElementCore*> cores;
  cores.reserve(ElementList().size());
  for (TPXElement* e : ElementList()) cores.push_back(e);
  // With a recalc, Rebuild sees every instrument at once, in ElementList order; without one, each
  // instrument compiles alone.
  if (g_recalc) {
    g_recalc->Rebuild(cores);
  } else {
    for (TElementCore* c : cores) c->Compile();
  }
  auto& display = DisplayList();
  display.clear();
  // Display list rebuilt after compiling, holding only instruments with Displays set.
  for (TPXElement* e : ElementList())
    if (e->Displays) display.push_back(e);
}

bool RefreshInstruments() {
  RefreshDisplays();
  // Flips on every call and returns the new state, so callers alternate between true and false.
  g_blinkState = !g_blinkState;
  return g_blinkState;
}

void RefreshDisplays() {
  std::unique_lock<std::mutex> lock;
  // The lock is taken only when a terminal exists.
  if (g_terminal) lock = std::unique_lock<std::mutex>(g_terminal->DecodeLock);
  // Instruments without RefreshUnlocked update while DecodeLock is held. The lock is then
  // released, and the RefreshUnlocked ones update outside it.
  for (TPXElement* e : DisplayList())
    if (e->Changed && !e->RefreshUnlocked) e->UpdateDisplay();
  if (lock.owns_lock()) lock.unlock();
  for (TPXElement* e : DisplayList())
    if (e->Changed && e->RefreshUnlocked) e->UpdateDisplay();
}

void SetConnectedQuery(std::function<bool()> connected) { g_connected = std::move(connected); }
// An unset query counts as not connected.
bool IsConnected() { return g_connected && g_connected(); }
void SetSendPath(std::function<bool(std::string_view)> send) { g_send = std::move(send); }

// An unset send path counts as refused.
bool SendText(std::string_view text) { return g_send && g_send(text); }
void SetCompileStateWanted(bool wanted) { g_compileStateWanted = wanted; }
bool CompileStateWanted() { return g_compileStateWanted; }
bool CompileStateShown() { return g_compileStateShown; }

void ShowCompileStateAll() {
  // Compile colours appear only when wanted, not already shown, not connected and not in edit
  // mode.
  if (!g_compileStateWanted || g_compileStateShown) return;
  if (g_connected && g_connected()) return;
  if (g_hooks.EditModeActive && g_hooks.EditModeActive()) return;
  g_compileStateShown = true;
  for (TPXElement* e : ElementList()) e->ShowCompileState();
  // EditOnly instruments become visible while the compile colours show; ClearCompileStateAll hides
  // them again.
  ShowEditOnly(true);
}

void ClearCompileStateAll() {
  if (!g_compileStateShown) return;
  g_compileStateShown = false;
  for (TPXElement* e : ElementList()) e->ClearCompileState();
  ShowEditOnly(false);
}

void ShowEditOnly(bool Visible) {
  // Child instruments are skipped; only top-level EditOnly instruments change visibility.
  for (TPXElement* e : ElementList())
    if (e->EditOnly && !e->IsChild) e->setVisible(Visible);
}
