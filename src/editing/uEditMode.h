#pragma once

#include "instruments/uPXControls.h"
#include "project/uFileLoader.h"
#include "uEditCommands.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QUndoStack>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class TEditPanel;
class TRunSheet;

// What a paste finds on the clipboard: the instruments of this run it names,
// while every one of them is still there, else the project text it carries.
struct TPasteContent {
  std::vector<TPXElement*> Instruments;
  std::string Text;
};

// An instrument's picture on the editing layer: where it stands there and
// what it shows. The layer paints all pictures and takes all mouse input of
// edit mode itself; a widget per picture would make the toolkit weigh each
// against all its siblings on every repaint, which large sheets cannot bear.
class TEditComp {
 public:
  TEditComp(TEditPanel* panel, TPXElement* element);
  ~TEditComp();
  TEditComp(const TEditComp&) = delete;
  TEditComp& operator=(const TEditComp&) = delete;

  // Takes the instrument's bounds and paints it anew.
  void Refresh();

  TPXElement* Element() const { return m_element; }
  // The picture as it is painted now (for checks; painting does not keep one).
  QImage Picture() const;

  // The picture's place on the layer, in the sheet's coordinates; while it is
  // dragged it runs ahead of the instrument.
  const QRect& geometry() const { return m_bounds; }
  QPoint pos() const { return m_bounds.topLeft(); }
  QSize size() const { return m_bounds.size(); }
  int x() const { return m_bounds.x(); }
  int y() const { return m_bounds.y(); }

 private:
  friend class TEditPanel;
  // The given part of the picture (in the picture's coordinates) alone.
  QImage renderPart(const QRect& part) const;

  TEditPanel* m_panel;
  QPointer<TPXElement> m_element;
  QRect m_bounds;
  // Kept here rather than looked up in the marks: a sheet with every one of
  // a thousand pictures marked asks this for each picture it repaints.
  bool m_marked = false;
  bool m_ringShown = false;
  // The whole picture, rendered once when a drag starts: a dragged picture
  // does not change, and rendering a hundred instruments per mouse step
  // would not keep up with the pointer.
  QImage m_dragImage;
};

// The 2-pixel outline just outside a marked picture, with its eight resize
// handles (corners and edge middles) centred on the ring.
struct TMarkFrame {
  static constexpr uint32_t kColour = 0xCFC45A;
  static constexpr int kRing = 2;
  static constexpr int kHandle = 7;
  // How far the handles reach beyond the picture.
  static constexpr int kReach = kRing / 2 + kHandle / 2;
};

// Where several marked instruments are lined up; the first marked one is
// the reference and stays where it is.
enum class TAlign { Left, Right, Top, Bottom, HCentre, VCentre };

// The editing layer: covers the sheet in edit mode, paints every picture in
// the instruments' stacking order and the marks above them, and routes the
// mouse to the topmost picture under it.
class TEditPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDragThreshold = 5;
  static constexpr int kGrid = 10;
  // A dragged edge or centre this close to another instrument's edge or
  // centre is pulled onto it.
  static constexpr int kSnapDistance = 5;

  // Lies over the sheet's area; installs the instruments' hooks and the
  // sheet's key preview.
  explicit TEditPanel(TRunSheet* sheet);
  ~TEditPanel() override;

  bool EditModeActive() const { return m_editModeActive; }
  void SetEditMode(bool Active);

  void MarkComp(TEditComp* Comp);
  void UnmarkComp(TEditComp* Comp);
  void MarkAll();
  void ClearMarks();
  void RedrawMarks();
  // Each of these is one step on the undo stack.
  void DeleteMarked();
  // Copies every marked instrument, in stacking order.
  void CopyMarked();
  // Copy from the context menu: the marked instruments when the picture it
  // was opened on is one of them, else that picture's instrument.
  void CopyPopupTarget();
  // Paste: copies of the instruments the clipboard names, or the
  // instruments its project text describes, in front of all others and
  // placed together so that the topmost and leftmost sits at the origin.
  void Paste();
  // Strg+D: a copy of every marked instrument one grid step down and right;
  // the copies are marked.
  void DuplicateMarked();
  // A "+" button: a new instrument of the kind at the origin.
  TPXElement* AddInstrumentOfKind(int KindNumber);
  void ToFront();
  void ToBack();
  void RefreshAll();

  // Arranging the marked instruments; each is one change.
  void AlignMarked(TAlign how);
  // Equal gaps between neighbours; the outermost two stay.
  void DistributeMarked(Qt::Orientation orientation);
  // The first marked instrument's width and/or height for all.
  void SameSizeMarked(bool width, bool height);

  // The grid shows as dots and drags and resizes snap to it.
  void SetGrid(bool on);
  bool GridOn() const { return m_grid; }
  // Thin lines along the edges and centres a drag or resize holds to now.
  const std::vector<QLine>& Guides() const { return m_guides; }
  // The rubber band while it is drawn, else a null rectangle.
  QRect RubberBand() const { return m_banding ? m_band : QRect(); }
  // The smallest size the mouse may give the instrument.
  static QSize MinimumSize(const TPXElement* element);
  // Key is set to 0 when the key was used.
  void HandleKey(int& Key, Qt::KeyboardModifiers Shift);

  // Positions are in the layer's coordinates, which are the sheet's.
  void BkgroundMouseDown(Qt::MouseButton Button);
  void BkgroundMouseUp(Qt::MouseButton Button, const QPoint& globalPos);
  void EditMouseDown(TEditComp* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, const QPoint& Pos);
  void EditMouseMove(const QPoint& Pos);
  void EditMouseUp(TEditComp* Sender, Qt::MouseButton Button, const QPoint& Pos);

  // The topmost picture at the point, or nullptr over the bare sheet.
  TEditComp* PictureAt(const QPoint& Pos) const;

  int QtyMarked() const { return static_cast<int>(m_marked.size()); }
  // Marked pictures in marking order.
  const std::vector<TEditComp*>& MarkedComps() const { return m_marked; }
  // The outer bounds of each mark's ring in marking order; a null rectangle
  // for a mark hidden while its picture is dragged.
  std::vector<QRect> MarkRings() const;
  TEditComp* PopupTarget() const { return m_popupTarget; }
  // Every picture, the bottom one first.
  const std::vector<TEditComp*>& EditComponentsList() const { return m_comps; }
  TRunSheet* Sheet() const { return m_sheet; }

  // Filled by the clipboard and the property panel when they exist.
  void SetCopyHook(std::function<void(const std::vector<TPXElement*>&)> copy) { m_copy = std::move(copy); }
  void SetPasteHook(std::function<TPasteContent()> paste) { m_paste = std::move(paste); }
  void SetListingHooks(std::function<void(TPXElement*)> show, std::function<void()> hide);
  // The listing for several marked instruments; without it the listing hides.
  void SetMultiListingHook(std::function<void(const std::vector<TPXElement*>&)> show) {
    m_showMultiListing = std::move(show);
  }

  // --- Undo and redo -------------------------------------------------------
  // Every change of the dashboard and its ports is one command on this
  // stack; live data, connecting and run mode never are.
  static constexpr int kUndoLimit = 1000;
  QUndoStack* UndoStack() const { return m_undoStack; }
  // A value typed into the property panel is committed (a step of its own)
  // before the step is taken back or done again.
  void Undo();
  void Redo();
  // Every change the user makes to instruments that exist goes through here:
  // their section texts before and after `change` become one step, none
  // when nothing changed. Calls made while one runs join its step.
  void ChangeInstruments(const QString& stepName, const std::vector<TPXElement*>& elements,
                         const std::function<void()>& change);
  // The same as a pair, for changes that are spread over several calls.
  void BeginChange(const QString& stepName, const std::vector<TPXElement*>& elements);
  void EndChange();
  // A change of something kept as one text (the port list), already made:
  // one step, none when the text stayed the same.
  void PushTextChange(const QString& stepName, std::string before, std::string after,
                      std::function<void(const std::string&)> restore);
  // The instruments' sections as a project file holds them, in stacking order.
  std::string InstrumentsText(const std::vector<TPXElement*>& elements) const;

  // What the commands do, by value and by serial number.
  std::vector<TInstrumentState> CaptureInstruments(const std::vector<uint32_t>& serials) const;
  TPXElement* RestoreInstrument(const TInstrumentState& state);
  // Returns how many were there to remove.
  std::size_t RemoveInstruments(const std::vector<uint32_t>& serials);
  void ApplyText(uint32_t serial, const std::string& text);
  // The place among the instruments that have a section, 0 the backmost.
  int StackIndexOf(const TPXElement* element) const;
  int StackCount() const;
  // Moves the instrument (with its curves) to that place in the instrument
  // list, among the sheet's widgets and among the pictures.
  void PlaceInStack(TPXElement* element, int index);
  void MarkInstruments(const std::vector<TPXElement*>& elements);
  // After a command changed the dashboard: the project is weighed again.
  void CommandDone();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // A place a drag may snap to: an edge or centre of an instrument that is
  // not moving, with the extent of that instrument across it for the guide.
  struct TSnapLine {
    int At;
    int From;
    int To;
    bool operator<(const TSnapLine& o) const { return At < o.At; }
  };
  // What one axis of a drag snapped to.
  struct TSnap {
    int Shift = 0;
    bool Held = false;
    TSnapLine Line{0, 0, 0};
  };
  enum class TDrag { None, Move, Resize, Band };
  friend class TEditComp;
  void Register(TEditComp* comp);
  void Unregister(TEditComp* comp);
  // What a picture covers on the layer, its ring included while that shows.
  QRegion pictureArea(const TEditComp* comp) const;
  void placePicture(TEditComp* comp, const QRect& bounds);
  bool ringShown(const TEditComp* comp) const;
  void ShowListing(TPXElement* element);
  void HideListing();
  void CopyElements(const std::vector<TPXElement*>& elements);
  void MoveMarkedInstruments();
  std::vector<TPXElement*> MarkedInstruments() const;
  // Instruments made from project text, only of the instrument classes.
  std::vector<TPXElement*> CreateFromText(const std::string& text);
  // Moves the instruments by the same amount so that together they begin at the origin.
  static void PlaceAtOrigin(const std::vector<TPXElement*>& made);
  void ShowMarkedListing();
  std::vector<TPXElement*> markedElements() const;
  void setRingShown(TEditComp* comp, bool shown);
  // The handle (0..7 clockwise from the top left) of a marked picture at the
  // point; -1 for none.
  int handleAt(const QPoint& pos, TEditComp*& comp) const;
  static QRect handleRect(const QRect& bounds, int handle);
  // Every picture but the marked ones (a move) or the resized one.
  void collectSnapLines(const TEditComp* resizing);
  // The shift that pulls one of `refs` (edges and centre of one axis) onto
  // a line, or onto the grid through refs[0] when no line is near.
  TSnap snapAxis(const std::vector<TSnapLine>& lines, std::initializer_list<int> refs) const;
  void setGuides(std::vector<QLine> guides);
  // What a drag starts from, made ahead by prepareDrag(); beginDrag() takes
  // it, or makes it then when pictures or marks changed since.
  struct TDragStart {
    bool Ready = false;
    uint64_t Generation = 0;
    std::vector<QRect> Bounds;
    QRect Box;
    std::vector<QImage> Images;  // one per mark, in marking order
    // Pictures that stay, under moving ones.
    std::vector<std::pair<TEditComp*, QImage>> Under;
    QImage Backdrop;
    QRect BackdropRect;
    QRegion BackdropValid;
  };
  void prepareDrag();
  void beginDrag();
  void dragMoveTo(const QPoint& pos);
  void dropDragImages();
  void resizeTo(const QPoint& pos);
  void finishResize();
  static void setBounds(TPXElement* e, const QRect& to);
  void bandTo(const QPoint& pos);
  void finishBand();
  // Gives each instrument its new bounds as one change.
  void placeInstruments(const QString& stepName, const std::vector<std::pair<TEditComp*, QRect>>& places);
  const QPixmap& gridTile(const QColor& sheet);
  // Paints what `region` shows of the sheet and its pictures, top down so a
  // covered picture costs nothing; the marked pictures are left out when
  // `withoutMarked`.
  void paintPictures(QPainter& p, const QRegion& region, bool withoutMarked);
  // What `area` of the sheet shows of the live instruments, rendered in one
  // pass; the layer leaves itself out.
  QImage renderSheet(const QRegion& area);
  // During a drag: the sheet without the moving pictures from the backdrop,
  // then the moving pictures over it.
  void paintDragging(QPainter& p, const QRegion& region);
  // What the kept images hold of `region` is stale.
  void forgetPictures(const QRegion& region);
  // Keeps m_shown to the layer's visible part; false when there is none or
  // it is beyond bounds.
  bool keepShown();

  TRunSheet* m_sheet;
  bool m_editModeActive = false;
  // Pictures were added while the layer was off screen: it goes back on top
  // when it shows.
  bool m_raiseWhenShown = false;
  std::vector<TEditComp*> m_comps;
  std::vector<TEditComp*> m_marked;
  TEditComp* m_popupTarget = nullptr;
  // The press that began the current mouse sequence: further buttons and
  // the release go where it went, as a pressed widget keeps the pointer.
  bool m_pressing = false;
  bool m_pressedPicture = false;
  TEditComp* m_pressed = nullptr;
  bool m_leftDown = false;
  bool m_rightDown = false;
  bool m_moved = false;
  QPoint m_lastPos;
  // The current drag: what it does and where each moving picture began.
  TDrag m_drag = TDrag::None;
  Qt::KeyboardModifiers m_pressMods;
  bool m_freePlace = false;
  // On a release without a drag: a Strg+click unmarks a marked picture, a
  // plain click on one of several marks leaves only that one.
  bool m_unmarkOnClick = false;
  bool m_onlyOnClick = false;
  std::vector<QRect> m_startBounds;
  QRect m_startBox;
  // While pictures are dragged: the layer as it shows without them, for the
  // part of it on screen, filled as it is first exposed. A step then renders
  // only the instruments its pictures uncover for the first time; rendering
  // one costs a walk over every widget of the window.
  QImage m_backdrop;
  TDragStart m_dragStart;
  // Counts every change of pictures or marks, so a prepared drag knows
  // whether it still holds.
  uint64_t m_generation = 0;
  // Pictures under the moving ones, rendered once per drag, within bounds.
  static constexpr long long kMaxHeldPixels = 16LL << 20;
  std::vector<TEditComp*> m_heldUnder;
  long long m_heldPixels = 0;
  // The pictures as the layer last painted them, marks and guides left out,
  // for its visible part: a drag starts from them instead of rendering.
  QImage m_shown;
  QRect m_shownRect;
  QRegion m_shownValid;
  // The sheet is being rendered for the layer: the layer paints nothing.
  bool m_renderingSheet = false;
  QRect m_backdropRect;
  QRegion m_backdropValid;
  TEditComp* m_resizing = nullptr;
  int m_handle = -1;
  QSize m_minSize;
  // Sorted by place, gathered once per drag start.
  std::vector<TSnapLine> m_snapX;
  std::vector<TSnapLine> m_snapY;
  std::vector<QLine> m_guides;
  bool m_banding = false;
  QPoint m_bandFrom;
  QRect m_band;
  bool m_grid = false;
  QPixmap m_gridTile;
  QRgb m_gridTileColour = 0;
  std::function<void(const std::vector<TPXElement*>&)> m_copy;
  std::function<TPasteContent()> m_paste;
  // A member, not a child object: the layer keeps none.
  QUndoStack m_history;
  QUndoStack* m_undoStack = &m_history;
  // Reads and writes section texts; it knows no set of its own.
  mutable TFileLoad m_sections;
  // Commands running: what they change is not recorded again.
  bool m_inCommand = false;
  // Moves with the arrow keys merge into one step.
  bool m_arrowKeysStep = false;
  int m_changeDepth = 0;
  QString m_changeStep;
  std::map<uint32_t, std::string> m_changeBefore;
  std::function<void(TPXElement*)> m_showListing;
  std::function<void()> m_hideListing;
  std::function<void(const std::vector<TPXElement*>&)> m_showMultiListing;
};

// The one editing layer, or nullptr before it is made.
TEditPanel* EditPanel();
