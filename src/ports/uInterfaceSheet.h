#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class TInterfaceSheet;
class TComPort;
class TPXPort;

// The small pictures of the port kinds: "44x12_COM", "44x12_UDP", "44x12_TCP".
QPixmap PortPicture(const QString& name);

// One port on the interface sheet: its kind's picture, title and settings.
class TPortBox : public QFrame {
  Q_OBJECT
 public:
  TPortBox(TInterfaceSheet& sheet, QWidget* parent);
  ~TPortBox() override;

  virtual void UpdateText() {}

  // 1 serial, 2 UDP, 4 TCP: the settings page is BoxKind - 1 (the third
  // page is the send-only UDP page that no box chooses).
  int BoxKind = 0;
  TPXPort* BoxPort = nullptr;
  QLabel* BoxIcon = nullptr;
  QLabel* TitleLabel = nullptr;
  QLabel* InfoLabel = nullptr;

 protected:
  // The port's settings in InfoLabel, and its reason for failing or being
  // lost as InfoLabel's tooltip, in red.
  void ShowPortText();
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TInterfaceSheet& m_sheet;
};

class TPBCom : public TPortBox {
  Q_OBJECT
 public:
  TPBCom(TInterfaceSheet& sheet, QWidget* parent);
  void UpdateText() override;
};

class TPBUDP : public TPortBox {
  Q_OBJECT
 public:
  TPBUDP(TInterfaceSheet& sheet, QWidget* parent);
  void UpdateText() override;
};

class TPBTCP : public TPortBox {
  Q_OBJECT
 public:
  TPBTCP(TInterfaceSheet& sheet, QWidget* parent);
  void UpdateText() override;
};

// The page where the user sets up the ports: one box per port on the left,
// the settings of the marked one on the right, the system's serial ports.
// GUI thread only. Installs the port hooks that make and remove the boxes.
class TInterfaceSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr uint32_t kSheetColor = 0xC2D9FE;
  static constexpr uint32_t kBackgroundColor = 0xD2EAEC;
  static constexpr uint32_t kBoxColor = 0xDEDEDE;
  static constexpr uint32_t kMarkedColor = 0xE1DEC4;
  static constexpr int kBoxHeight = 55;
  static constexpr int kMaxListedPorts = 100;
  // The room the settings pages need, margins included; below it the sheet scrolls.
  static constexpr int kGroundWidth = 900;
  static constexpr int kGroundHeight = 416;

  explicit TInterfaceSheet(QWidget* parent);
  ~TInterfaceSheet() override;

  // Called by the ports through their hooks.
  TPortBox* CreateBox(TPXPort* port);
  void DestroyBox(TPortBox* box);

  void SelectBox(TPortBox* box);
  // A port just added: its box marked, its settings shown and their first
  // field ready for typing.
  void ShowNewPort(TPXPort* port);
  void BackgroundClick();
  void DeleteMarked();
  // Stores the page into the port, then shows what the port took: a refused
  // bit rate or a cut name snaps back to the value in effect.
  void ComboBoxEditingDone();
  // Likewise for the UDP page; a text longer than a field is shown cut.
  void ParamsUDPPortEditingDone();
  // Likewise for the TCP page.
  void ParamsTCPPortEditingDone();
  void ComPortSettingUpdate();
  void UDPSettingUpdate();
  void TCPSettingUpdate();
  void UpdatePorts();
  void UpdateAllBoxes();
  int BoxTop(const TPortBox* box) const;
  void RelayoutBoxes();
  // DeleteAllPorts' part here: pages hidden, nothing marked.
  void ForgetMarks();

  QScrollArea* Background = nullptr;
  QWidget* PanelPB = nullptr;
  QScrollArea* ScrollBoxPB = nullptr;
  QWidget* BoxArea = nullptr;  // the scroll box's content, parent of the boxes
  QFrame* Frame = nullptr;
  QStackedWidget* Notebook1 = nullptr;
  QWidget* PageComPort = nullptr;
  QWidget* PageUDPPort = nullptr;
  QWidget* PageUDPSend = nullptr;
  QWidget* PageTCPPort = nullptr;
  QComboBox* ComboBoxPort = nullptr;
  QComboBox* ComboBoxBaudrate = nullptr;
  QComboBox* ComboBoxDatenbit = nullptr;
  QComboBox* ComboBoxParity = nullptr;
  QComboBox* ComboBoxStoppbit = nullptr;
  // The line settings: flow control, and the state DTR and RTS are kept at.
  QComboBox* ComboBoxFlowControl = nullptr;
  QCheckBox* CheckBoxDTR = nullptr;
  QCheckBox* CheckBoxRTS = nullptr;
  // The system's serial ports; a double click puts one into "Port".
  QListWidget* Memo1 = nullptr;
  QPushButton* ButtonRefresh = nullptr;
  QComboBox* ComboBoxUDPLocalIP = nullptr;
  QLineEdit* EditUDPLocalPort = nullptr;
  QComboBox* ComboBoxUDPClientIP = nullptr;
  QLineEdit* EditUDPClientPort = nullptr;
  QComboBox* ComboBoxTCPClientIP = nullptr;
  QLineEdit* EditTCPClientPort = nullptr;

  std::vector<TPortBox*> PortBoxList;
  QPointer<TPortBox> MarkedBox;
  QPointer<TPortBox> EditedBox;

  // The system's serial port names; tests put their own list in.
  std::function<QStringList()> SystemPorts;
  // Every change of a port's settings made here runs through this (the
  // shell makes it an undo step); unset, the change just runs.
  std::function<void(const QString& stepName, const std::function<void()>& change)> ChangePorts;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildComPage();
  void BuildComLineSettings(QWidget* panel);
  void FillComLineSettings(const TComPort& port);
  void StoreComLineSettings(TComPort& port);
  void BuildUDPPage();
  void BuildTCPPage();
  void FillPortCombo(const QStringList& system);
  void TakeListedPort(QListWidgetItem* item);
  // The network pages' texts, and what they were last filled with.
  QStringList ShownFields() const;
  QStringList m_shown;
  void RunChange(const std::function<void()>& change);
  bool m_filling = false;
};
