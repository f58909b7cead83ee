#pragma once

#include "protocol/uTerminal.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QShortcut;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TAppContext;
class TEditPanel;
class TIconButton;
class TInterfaceSheet;
class TPropertyForm;
class TRunSheet;
class TTabBar;

// A filled rectangle with a thin outline: the connection state box and the
// alive dot of the tool bar, the views' status boxes and headings.
class TShapeBox : public QWidget {
  Q_OBJECT
 public:
  explicit TShapeBox(QWidget* parent);
  void SetBrushColor(uint32_t color);
  uint32_t BrushColor() const { return m_brushColor; }
  void SetPenColor(uint32_t color);
  uint32_t PenColor() const { return m_penColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  uint32_t m_brushColor = 0xFFFFFF;
  uint32_t m_penColor = 0x000000;
};

// The main window: tool bar with the mode tabs, the tool page of the current
// mode, the sheet area and the property panel at the right.
class TMainForm : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kToolBarHeight = 29;
  static constexpr int kPageTop = 30;
  static constexpr int kPageHeight = 90;
  static constexpr int kPropertyWidth = 400;
  static constexpr int kStripWidth = 125;
  static constexpr int kBlockHeight = 6;
  // The mode tabs, the run page's groups and the edit page's groups side by
  // side.
  static constexpr int kMinimumWidth = 894;
  static constexpr int kMinimumHeight = 320;

  explicit TMainForm(TAppContext& context);

  // Start-up hands over the objects it makes for the window.
  void SetTabBar(TTabBar* bar);
  // Shows one sheet of Panel1 and hides the others.
  void ShowSheet(QWidget* sheet);
  // Hides the property panel; a value typed into it is written first.
  void HideListing();
  // Shows or hides PanelProperties and gives the sheet area the room left.
  void SetPropertiesVisible(bool visible);
  // Paints the pictures of the manual receive and send buttons.
  void MakeSimuPictures();
  // The refresh pass's heartbeat: white when true, black when false.
  void ShowAlive(bool blinkState);
  // "Getrennt", "Verbinden..." or "Verbunden" with its colour and the alive
  // dot; "Getrennt – warte auf Gerät" while a lost device is waited for.
  // The tooltip lists what went wrong (see TAppContext::StatusToolTip).
  void ShowConnectionState(TConnectionState state, const QString& toolTip, bool waitingForDevice = false);
  void SetStatusToolTip(const QString& toolTip);
  // Why the last connection failed or was lost (the first failing port and
  // its reason), or empty: shown on the run page and as the status box's
  // failure colour until the next successful connect. Call before
  // ShowConnectionState, which paints the box.
  void ShowConnectFailure(const QString& reason);
  static constexpr uint32_t kConnectFailureColor = 0x8C8CFF;
  // The live figures of the ports while connected, one compact line on the
  // run page (its tooltip one line per port); empty hides them.
  void ShowPortFigures(const QString& line, const QString& detail);
  // "Automatisch neu verbinden": remembered in the user's settings, not in
  // the project.
  bool AutoReconnect() const;
  bool GridShown() const;
  // Problems that happen out of sight (a recorder's file, lost values): the
  // label's text turns red while there are any; their lines are part of the
  // status tooltip (TAppContext::StatusToolTip).
  void ShowRunProblems(const QStringList& lines);
  static constexpr uint32_t kRunProblemColor = 0x0000C8;
  // The window title names the project file: "<file name> – Pultora", or
  // "Pultora" while the project has none; a leading "*" while it has changes
  // not yet saved.
  void ShowProjectFile();
  // The buttons follow the editing layer's undo history from now on.
  void ConnectUndo(TEditPanel* panel);
  // A change of the ports as one undo step: the port list's text before and
  // after `change`.
  void ChangePorts(const QString& stepName, const std::function<void()>& change);
  // The ports in the project file's form, and the port list made anew from it.
  std::string PortsText() const;
  void RestorePorts(const std::string& text);
  // The open button's context menu: the recent project files, newest first.
  // Shown without blocking; it deletes itself when it closes.
  QMenu* ShowRecentMenu(const QPoint& globalPos);

  TIconButton* IconButton1 = nullptr;
  TIconButton* IconButton2 = nullptr;
  TIconButton* IconButton3 = nullptr;
  TIconButton* IconButton4 = nullptr;
  TIconButton* IconButton5 = nullptr;
  TTabBar* TabBar = nullptr;
  TShapeBox* ConnectStatus3 = nullptr;
  QLabel* StatusLabel = nullptr;
  TShapeBox* Alive = nullptr;
  // Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+Q and F1: the tool bar's
  // commands, quitting and the About window from the keyboard.
  QShortcut* ShortcutNew = nullptr;
  QShortcut* ShortcutOpen = nullptr;
  QShortcut* ShortcutSave = nullptr;
  QShortcut* ShortcutSaveAs = nullptr;
  QShortcut* ShortcutQuit = nullptr;
  QShortcut* ShortcutAbout = nullptr;
  // Strg+Z; Strg+Y and Strg+Umschalt+Z: in edit mode and on "Schnittstelle".
  QShortcut* ShortcutUndo = nullptr;
  QShortcut* ShortcutRedo = nullptr;
  QShortcut* ShortcutRedoShift = nullptr;

  QStackedWidget* Notebook1 = nullptr;
  QWidget* PageRun = nullptr;
  QWidget* PageEdit = nullptr;
  QWidget* PageConsole = nullptr;
  QWidget* PageTerm = nullptr;
  QWidget* PageInterface = nullptr;

  QPushButton* ButtonConnect = nullptr;
  QPushButton* ButtonDisconnect = nullptr;
  QPushButton* ButtonValReset = nullptr;
  QLineEdit* EditSimulateRecv = nullptr;
  QPushButton* BitBtnRecvSimu = nullptr;
  QWidget* PanelRecvSimu = nullptr;
  QLineEdit* EditSimulateSend = nullptr;
  QPushButton* BitBtnSendSimu = nullptr;
  QWidget* PanelSendSimu = nullptr;
  QCheckBox* CheckBoxCompileState = nullptr;
  QCheckBox* CheckBoxAutoReconnect = nullptr;
  // "Raster": the edit layer's grid shown and snapped to.
  QCheckBox* CheckBoxRaster = nullptr;
  // "Speicher für Diagramme": the bound on the points of all charts, in MiB
  // or GiB; empty for the default.
  QLineEdit* EditChartMemory = nullptr;
  QLabel* LabelConnectError = nullptr;
  QLabel* LabelPortFigures = nullptr;
  // "Bildrate": how often the instruments are redrawn while connected.
  QComboBox* ComboBoxFrameRate = nullptr;

  QPushButton* ButtonDelete = nullptr;
  // Their tooltips name the step they take back or do again.
  QPushButton* ButtonUndo = nullptr;
  QPushButton* ButtonRedo = nullptr;
  QPushButton* ButtonAddGraph = nullptr;
  QPushButton* ButtonAddDigital = nullptr;
  QPushButton* ButtonAddTimeChart = nullptr;
  QPushButton* ButtonAddMultiTimeChart = nullptr;
  QPushButton* ButtonAddRemoteLabel = nullptr;
  QPushButton* ButtonAddStringSend = nullptr;
  QPushButton* ButtonAddButton = nullptr;
  QPushButton* ButtonAddLed = nullptr;
  QPushButton* ButtonAddFileRec = nullptr;

  TShapeBox* StatusFrame1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QPushButton* ButtonClear1 = nullptr;
  QPushButton* ButtonConnectConsole = nullptr;
  QPushButton* ButtonDisconnectConsole = nullptr;
  QPlainTextEdit* MemoConsoleHelp = nullptr;

  TShapeBox* StatusFrame = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QPushButton* ButtonClear = nullptr;
  QPushButton* ButtonConnectTerm = nullptr;
  QPushButton* ButtonDisconnectTerm = nullptr;
  QPlainTextEdit* MemoTermHelp = nullptr;

  QPushButton* BitBtnEntf = nullptr;
  QPushButton* BitBtnCom = nullptr;
  QPushButton* BitBtnUDP = nullptr;
  QPushButton* BitBtnTCP = nullptr;
  QPlainTextEdit* MemoInterfaceHelp = nullptr;

  QWidget* Panel1 = nullptr;
  QPointer<TRunSheet> RunSheet;
  QPointer<TInterfaceSheet> InterfaceSheet;
  QPointer<QWidget> TerminalSheet;
  QPointer<QWidget> ConsoleSheet;
  QWidget* PanelProperties = nullptr;
  QPointer<TPropertyForm> PropertyForm;

 public slots:
  void ButtonConnectClick();
  void ButtonDisconnectClick();
  void ButtonValResetClick();
  void BitBtnRecvSimuClick();
  void BitBtnSendSimuClick();
  void CheckBoxCompileStateChange();
  void CheckBox2Change();
  void ButtonClear1Click();
  void CheckBox1Change();
  void ButtonClearClick();
  void ButtonDeleteClick();
  void UndoClick();
  void RedoClick();
  void ButtonAddGraphClick();
  void ButtonAddDigitalClick();
  void ButtonAddTimeChartClick();
  void ButtonAddMultiTimeChartClick();
  void ButtonAddRemoteLabelClick();
  void ButtonAddStringSendClick();
  void ButtonAddButtonClick();
  void ButtonAddLedClick();
  void ButtonAddFileRecClick();
  void BitBtnEntfClick();
  void BitBtnComClick();
  void BitBtnUDPClick();
  void BitBtnTCPClick();
  void NewClick();
  void OpenClick();
  void SaveAsClick();
  void SaveClick();
  void IconButton5Click();
  // Ctrl+Q: closes the window, which ends the run.
  void QuitClick();
  // Asks about unsaved changes ("Abbrechen" keeps the window open); then the
  // connection is closed.
  bool FormCloseQuery();

 signals:
  // The window was closed: the run ends.
  void Closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildToolBar();
  void BuildShortcuts();
  // Runs a command from the keyboard as its button would: a value typed into
  // the focused field is committed first, as a click elsewhere commits it.
  void RunFromKeyboard(void (TMainForm::*command)());
  void BuildPages();
  void BuildPageRun();
  void BuildPageEdit();
  void BuildPageConsole();
  void BuildPageTerm();
  void BuildPageInterface();
  void PlaceAreas();
  // "Speicher für Diagramme" as stored, and its default as the placeholder.
  void ShowChartMemorySetting();
  // The run page's reason and figures lines, as wide as the window allows.
  void PlaceStatusLines();
  static constexpr int kStatusLineHeight = 17;
  static constexpr int kHelpWidth = 600;
  void AddInstrumentOfKind(int KindNumber);
  TEditPanel* EditPanel() const;
  // Undo and redo act where the user edits: in edit mode and on "Schnittstelle".
  bool UndoAllowed() const;
  void ShowUndoState();

  TAppContext& m_context;
  QWidget* m_toolBarLines[4] = {};
  bool m_runProblemAlert = false;
  QString m_connectFailure;
  QString m_connectFailureText;
};

// Cuts a manually received message to the decoder's limit of 255 bytes
// without splitting a character, as a framer cuts what it receives. A sent
// message is never cut (TTerminal::FitsMessage).
std::string ManualMessage(const QString& text);
