#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "formula/UElementCore.h"
#include "project/uFileLoader.h"

class QPainter;
class TFLSet;
class TEditComp;
class TPXElement;
class TRecalc;
class TTerminal;

// Colours are kept as $00BBGGRR values, the form project files write them in.
QColor ToQColor(uint32_t color);
uint32_t FromQColor(const QColor& color);

// Cuts a UTF-8 text to at most maxChars characters without splitting one.
std::string CutText(std::string_view text, std::size_t maxChars);

// Name, size, colour and style of an instrument's text, as the file and the
// property rows see it.
struct TPXFont {
  QString Name;   // empty or "default": the platform's default face
  int Size = 10;  // points; 0 is the platform's default size
  uint32_t Color = 0;  // all 32 bits are kept; see kDefaultFontColor
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;

  // The font as drawn: the platform's face and size where none is given,
  // the size bounded by kMaxFontSize.
  QFont ToQFont() const;
  static TPXFont FromQFont(const QFont& font, uint32_t color);
  // The same font in the form project files write it.
  TFLFont ToFLFont() const;
  static TPXFont FromFLFont(const TFLFont& font);
  bool operator==(const TPXFont&) const = default;
};

// Limits of what a file, the property panel or a paste can set. They lie far
// beyond any desktop, so every value a real project holds is kept as it is;
// what a value costs is bounded where it is spent (painting, padding).
// Position plus extent stays within the largest widget Qt allows, which the
// sheet grows to when it holds an instrument there.
inline constexpr int kMaxExtent = (1 << 23) - 1;    // width and height, pixels
inline constexpr int kMaxPosition = (1 << 23) - 1;  // left and top, pixels
inline constexpr int kMaxFrameWidth = 1000;         // pixels
// A font is drawn no larger than this; the stored size is kept.
inline constexpr int kMaxFontSize = 500;            // points
inline constexpr std::size_t kMaxFontName = 255;    // characters
// The font colour that stands for the platform's own text colour.
inline constexpr uint32_t kDefaultFontColor = 0x20000000;
// A font within the limits above (a size of 0 is the platform's default);
// every instrument's font setter takes it.
TPXFont BoundedFont(TPXFont font);
// Gives a control the font and its colour: the font as ToQFont draws it, the
// colour in every text role (low 24 bits; kDefaultFontColor restores the
// platform's colour).
void ApplyFont(QWidget* control, const TPXFont& font);
// The colour ApplyFont gives a label's text.
QColor LabelTextColour(const TPXFont& font);
// Draws a plain text within `area` exactly as a frameless plain-text QLabel
// of that geometry shows it: aligned as given, clipped to the area, in the
// font and colour given. `flags`: alignment and text flags (word wrap).
void PaintLabelText(QPainter& p, const QRect& area, int flags, const QString& text, const QFont& font,
                    const QColor& colour);

// The rectangle that fills an instrument: brush is the background, pen the
// frame. The pen lies wholly inside the instrument, mitred at the corners.
class TFrameShape : public QWidget {
  Q_OBJECT
 public:
  explicit TFrameShape(QWidget* parent);

  // Draws the shape over `area` of any painter, as the widget paints itself.
  static void Paint(QPainter& p, const QRect& area, uint32_t brushColor, uint32_t penColor, int penWidth);

  uint32_t BrushColor() const { return m_brushColor; }
  uint32_t PenColor() const { return m_penColor; }
  int PenWidth() const { return m_penWidth; }
  void SetBrushColor(uint32_t color);
  void SetPenColor(uint32_t color);
  void SetPenWidth(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t m_brushColor = 0xFFFFFF;
  uint32_t m_penColor = 0xC0C0C0;
  int m_penWidth = 6;
};

// What the instruments need from the editing layer. The editing layer installs
// these at start-up; instruments never include editing headers.
struct TEditingHooks {
  std::function<TEditComp*(TPXElement*)> CreateEditComp;
  std::function<void(TEditComp*)> RefreshEditComp;
  std::function<void(TEditComp*)> DestroyEditComp;
  std::function<void()> RedrawMarks;
  std::function<bool()> EditModeActive;
};
void SetEditingHooks(TEditingHooks hooks);

// Base of every instrument on the dashboard.
//
// Threads: everything here runs on the GUI thread except SetPendingValue and
// SetPendingText (TElementCore), which a receive thread calls under
// DecodeLock. The destructor takes DecodeLock to leave the trigger lists, so
// a decode in progress finishes before the instrument goes away.
class TPXElement : public QWidget, public TElementCore, public TFLObject {
  Q_OBJECT
 public:
  static constexpr std::size_t kMaxDenom = 32;
  static constexpr std::size_t kMaxClassTag = 16;
  static constexpr int kDefaultFrameWidth = 6;
  static constexpr uint32_t kDefaultFrameColor = 0xC0C0C0;
  static constexpr uint32_t kCompileOk = 0xAFD2AE;
  static constexpr uint32_t kCompileEmpty = 0xC0C0C0;
  static constexpr uint32_t kCompileError = 0xADADD3;

  // Instruments that paint their frame themselves (ownFrame) get no Frame
  // child: one widget per instrument keeps a sheet of thousands cheap to
  // show and to repaint.
  explicit TPXElement(QWidget* parent, bool ownFrame = false);
  ~TPXElement() override;

  void SetPendingValue(double V) override;
  virtual void UpdateDisplay();
  virtual void ResetValue();
  virtual void StreamStart();
  virtual void StreamStop();
  virtual void UpdateCaption();
  virtual void SourceChanged();
  virtual void ElementResize();
  // Makes a copy of this instrument at left 0, top 0; nullptr where the
  // class cannot be copied.
  virtual TPXElement* Duplicate();
  virtual void ShowCompileState();
  virtual void ClearCompileState();
  virtual uint32_t GetBckGndColor() const;
  virtual void SetBckGndColor(uint32_t C);

  void RefreshEditComp();
  void SetUpdating(bool B);

  std::string GetDenom() const { return Denom; }
  void SetDenom(std::string text);
  std::string GetSource() const { return Source; }
  void SetSource(std::string text);
  int GetLeft() const { return x(); }
  void SetLeft(int left);
  int GetTop() const { return y(); }
  void SetTop(int top);
  int GetWidth() const { return width(); }
  void SetWidth(int w);
  int GetHeight() const { return height(); }
  void SetHeight(int h);
  // The frame as shown: background, pen colour (the compile state's while
  // it is shown) and width.
  uint32_t FrameBrushColor() const;
  uint32_t FramePenColor() const;
  int FramePenWidth() const { return FrameWidth; }
  uint32_t GetFrameColor() const { return FrameColor; }
  void SetFrameColor(uint32_t C);
  int GetFrameWidth() const { return FrameWidth; }
  void SetFrameWidth(int W);

  int KindNumber = 0;
  TFLSet* PXFileLoadSet = nullptr;
  // Names this instrument on the clipboard: unique within the run and never
  // given twice, so a stale or foreign reference cannot hit another one.
  const uint32_t SerialNumber;
  std::string Denom;
  std::string ClassTag;
  TEditComp* EditComp = nullptr;
  bool IsChild = false;
  bool EditOnly = false;
  bool Streams = false;
  // Its UpdateDisplay does file output: the refresh pass calls it after
  // releasing DecodeLock, so the receive threads never wait for a disk.
  bool RefreshUnlocked = false;
  TFrameShape* Frame = nullptr;
  int FrameWidth = kDefaultFrameWidth;
  uint32_t FrameColor = kDefaultFrameColor;
  bool Updating = false;

 protected:
  // The class constructor's last step: picture and visibility.
  void FinishCreate();
  // A new instrument through the class's section creator with every value of
  // the section copied from this one, at left 0, top 0, its picture
  // refreshed; nullptr without a section.
  TPXElement* DuplicateThroughSection();
  // Leaves DisplayList and every trigger list. Idempotent; the base
  // destructor runs it, and classes whose SetPendingValue touches their own
  // members run it first in their destructors.
  void LeaveReceivePath();
  void resizeEvent(QResizeEvent* event) override;
  // Frame colours for both kinds of instrument: the Frame child's, or the
  // instrument's own repainted.
  void SetFrameBrushColor(uint32_t color);
  void SetFramePenColor(uint32_t color);
  // The frame over the whole instrument, for those that paint their own.
  void PaintFrame(QPainter& p) const;

 private:
  void SyncFrame();
  bool m_leftReceivePath = false;
  uint32_t m_brushColor = 0xFFFFFF;
  uint32_t m_penColor = kDefaultFrameColor;
  QSize m_syncedSize{-1, -1};
};

// Entries that most instruments' sections share, added where each section
// writes them.
template <class T>
void AddPlaceEntries(TFLSet& set) {
  set.Add<TFLEIntXY>("position", &T::GetLeft, &T::SetLeft, &T::GetTop, &T::SetTop);
  set.Add<TFLEIntXY>("size", &T::GetWidth, &T::SetWidth, &T::GetHeight, &T::SetHeight);
}
template <class T>
void AddFontEntry(TFLSet& set) {
  set.Add<TFLEFont>(
      "font", [](const T& d) { return d.GetFont().ToFLFont(); },
      [](T& d, const TFLFont& f) { d.SetFont(TPXFont::FromFLFont(f)); });
}
template <class T>
void AddFrameEntries(TFLSet& set) {
  set.Add<TFLEColor>("frameColor", &T::GetFrameColor, &T::SetFrameColor);
  set.Add<TFLEInteger>("framewidth", &T::GetFrameWidth, &T::SetFrameWidth);
}

// The section description of each instrument class, by KindNumber, set when
// start-up builds the section; a new instrument takes its class's entry as
// PXFileLoadSet. Forgotten when the loader owning the sets goes.
TFLSet* ClassFileLoadSet(int KindNumber);
void SetClassFileLoadSet(int KindNumber, TFLSet* set);
void ForgetClassFileLoadSets();

// The instrument with this serial number, or nullptr.
TPXElement* FindElementBySerial(uint32_t serial);

// While it lives, the next instrument made takes `serial` instead of a new
// number: an instrument brought back (an undone delete) is the same one to
// everything that names it, such as the clipboard. A serial that a living
// instrument holds is not given again. GUI thread only.
class TSerialReuse {
 public:
  explicit TSerialReuse(uint32_t serial);
  ~TSerialReuse();
  TSerialReuse(const TSerialReuse&) = delete;
  TSerialReuse& operator=(const TSerialReuse&) = delete;
};

// While it lives, instruments made are not shown by their constructor: the
// maker reads their values first and shows each once, so that a sheet of many
// instruments does not work out for every move and resize what it uncovers.
// GUI thread only.
class THiddenCreation {
 public:
  THiddenCreation();
  ~THiddenCreation();
  THiddenCreation(const THiddenCreation&) = delete;
  THiddenCreation& operator=(const THiddenCreation&) = delete;

 private:
  bool m_outer;
};

// Every instrument, in stacking order (index 0 is the backmost).
std::vector<TPXElement*>& ElementList();
// The instruments the refresh pass visits, rebuilt by BuildDependencies.
std::vector<TPXElement*>& DisplayList();

// The terminal whose trigger lists the instruments are in and the decoder
// client that compiles them. Set once at start-up (tests reset to nullptr
// before the terminal goes away).
void SetReceivePath(TTerminal* terminal, TRecalc* recalc);
// Holds DecodeLock (when a receive path is set) for GUI-thread work on what
// the receive threads write, such as a pending text.
std::unique_lock<std::mutex> LockReceivePath();
// Empties every trigger list and DisplayList at once before a whole
// dashboard is taken down; each instrument's own leave then costs nothing,
// where leaving one by one would rebuild the lists for every instrument.
void DetachAllFromReceivePath();
// Recompiles every instrument, rebuilds the trigger lists and DisplayList.
void BuildDependencies();
// The refresh pass: shows every changed pending value. Returns the new blink
// state (true: the alive indicator turns white).
bool RefreshInstruments();
// The same pass without a blink, for redraw rates above the blink's.
void RefreshDisplays();

// Compile-state view.
void SetConnectedQuery(std::function<bool()> connected);
// Whether the connection is up (the query above; false when none is set).
// Senders show their "not connected" look when it is not.
bool IsConnected();

// Outgoing messages leave through the connection control, which start-up
// installs here, so instruments never see the ports. SendText hands the
// complete message to every connected port and does nothing while
// disconnected or before a path is set. It returns whether the message was
// accepted: false when disconnected, without a path, or when a port refused
// it (its send queue full); it never waits for a line. GUI thread only.
void SetSendPath(std::function<bool(std::string_view)> send);
[[nodiscard]] bool SendText(std::string_view text);
void SetCompileStateWanted(bool wanted);
bool CompileStateWanted();
bool CompileStateShown();
void ShowCompileStateAll();
void ClearCompileStateAll();
void ShowEditOnly(bool Visible);
