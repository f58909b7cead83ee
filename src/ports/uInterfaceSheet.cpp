/*
 * Builds the interface sheet: a scrolling column of boxes on the left, one per port, and a stack
 * of editor pages on the right for the selected box's kind. CreateBox makes a box of the port's
 * kind and lines it up; SelectBox marks it, shows page BoxKind - 1 and fills that page from the
 * port while m_filling is set. The edit handlers read the widgets back into the port inside
 * RunChange, mark the project changed only when a stored value differs, and then refill the page
 * so refused input reverts. A box removes itself from PortBoxList when destroyed, so that list
 * only ever holds live boxes.
 */
#include "uInterfaceSheet.h"

#include "project/uProjectState.h"
#include "shell/uShellColor.h"
#include "uComLine.h"
#include "uComPort.h"
#include "uTCPPort.h"
#include "uUDPPort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QStackedWidget>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace {

// Rates offered in the editable box; any other typed rate is taken only if it is all digits and
// above zero.
const char* const kBaudrates[] = {"300",   "600",   "1200",  "2400",   "4800",   "7200",   "9600",  "14400",
                                  "19200", "38400", "57600", "115200", "230400", "460800", "921600", "1000000",
                                  "2000000", "3000000"};
// This table, kParityLetters and kStopbitCodes are indexed by combo index, so their order must
// match the items BuildComPage adds.
const int kDatabits[] = {7, 8};
const char* const kParityNames[] = {
    QT_TRANSLATE_NOOP("TInterfaceSheet", "Keine"), QT_TRANSLATE_NOOP("TInterfaceSheet", "Gerade"),
    QT_TRANSLATE_NOOP("TInterfaceSheet", "Ungerade"), QT_TRANSLATE_NOOP("TInterfaceSheet", "Markierung"),
    QT_TRANSLATE_NOOP("TInterfaceSheet", "Leerzeichen")};
// Same order as kParityNames: item 2, "Ungerade", stores 'O'.
const char kParityLetters[] = {'N', 'E', 'O', 'M', 'S'};
// Item "1" stores 0 and item "2" stores 2, the codes TComPort::Stopbit uses.
const int kStopbitCodes[] = {0, 2};
// Fixed names COM1 to COM20, listed after the system's own ports.
constexpr int kComPortItems = 20;

// The colour is packed in BGR order and converted by BgrColor; without autoFillBackground the
// palette's Window colour is not painted.
void Fill(QWidget* w, uint32_t bgr) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, BgrColor(bgr));
  w->setPalette(pal);
  w->setAutoFillBackground(true);
}

// Places a label at fixed coordinates and sizes it to its text.
QLabel* Text(QWidget* parent, const QString& text, int x, int y, bool bold = false, bool italic = false) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(bold);
  f.setItalic(italic);
  label->setFont(f);
  label->move(x, y);
  label->adjustSize();
  return label;
}

// NoInsert keeps typed text out of the item list; handlers read it through currentText.
QComboBox* Combo(QWidget* parent, const char* name, bool editable, int x, int y) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setEditable(editable);
  if (editable) box->setInsertPolicy(QComboBox::NoInsert);
  box->setGeometry(x, y, 128, 25);
  return box;
}

// Empty text is false, and so is text with a sign or spaces, which toInt alone might accept.
bool DigitsOnly(const QString& text) {
  if (text.isEmpty()) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A plug seen from the front: a rounded body with the kind written in it.
QPixmap DrawPortPicture(const QString& kind, QColor body) {
  // Drawing the 43x11 rectangle at 0.5 puts the one-pixel pen on pixel centres, keeping the
  // outline sharp inside 44x12.
  QPixmap pm(44, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(body.darker(150));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(0.5, 0.5, 43, 11), 3, 3);
  QFont f(QStringLiteral("Sans Serif"));
  f.setPixelSize(9);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 44, 12), Qt::AlignCenter, kind);
  return pm;
}

}  // namespace

// Any name other than the three known ones gives a null pixmap.
QPixmap PortPicture(const QString& name) {
  if (name == QLatin1String("44x12_COM")) return DrawPortPicture(QStringLiteral("COM"), QColor(0x3A, 0x6E, 0xA5));
  if (name == QLatin1String("44x12_UDP")) return DrawPortPicture(QStringLiteral("UDP"), QColor(0x3C, 0x8D, 0x4F));
  if (name == QLatin1String("44x12_TCP")) return DrawPortPicture(QStringLiteral("TCP"), QColor(0x8D, 0x5A, 0x3C));
  return {};
}

// --- TPortBox --------------------------------------------------------------------

TPortBox::TPortBox(TInterfaceSheet& sheet, QWidget* parent) : QFrame(parent), m_sheet(sheet) {
  // ClickFocus lets a clicked box take the keyboard focus, so the Delete key reaches
  // keyPressEvent.
  setFrameShape(QFrame::NoFrame);
  Fill(this, TInterfaceSheet::kBoxColor);
  setFocusPolicy(Qt::ClickFocus);
  BoxIcon = new QLabel(this);
  BoxIcon->setObjectName(QStringLiteral("BoxIcon"));
  BoxIcon->move(5, 20);
  TitleLabel = new QLabel(this);
  TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  TitleLabel->setGeometry(55, 5, 280, 20);
  InfoLabel = new QLabel(this);
  InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
  InfoLabel->setGeometry(55, 30, 290, 20);
  // The labels cover most of the box, so their presses are caught here and turned into a
  // selection.
  for (QWidget* w : {static_cast<QWidget*>(BoxIcon), static_cast<QWidget*>(TitleLabel),
                     static_cast<QWidget*>(InfoLabel)})
    w->installEventFilter(this);
}

// Removing itself here keeps PortBoxList valid however the box is deleted, including through
// DestroyBox.
TPortBox::~TPortBox() {
  auto& list = m_sheet.PortBoxList;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Presses on the child labels are consumed; a press on the box itself goes to mousePressEvent.
bool TPortBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && watched != this) {
    m_sheet.SelectBox(this);
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

void TPortBox::mousePressEvent(QMouseEvent*) { m_sheet.SelectBox(this); }

// Delete acts on the marked box, which SelectBox has also given focus.
void TPortBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete) {
    m_sheet.DeleteMarked();
    return;
  }
  QFrame::keyPressEvent(event);
}

TPBCom::TPBCom(TInterfaceSheet& sheet, QWidget* parent) : TPortBox(sheet, parent) {
  // BoxKind picks the editor page as BoxKind - 1: 1 gives the serial page at index 0.
  BoxKind = 1;
  TitleLabel->setText(tr("Serielle Schnittstelle"));
  BoxIcon->setPixmap(PortPicture(QStringLiteral("44x12_COM")));
  BoxIcon->adjustSize();
}

void TPortBox::ShowPortText() {
  if (!BoxPort) return;
  InfoLabel->setText(QString::fromStdString(BoxPort->BoxText()));
  // Why the port failed or was lost stays on its box, in red, until it
  // connects again.
  const QString problem = QString::fromStdString(BoxPort->LastConnectError());
  QPalette pal = InfoLabel->palette();
  // A non-empty problem turns the info text red; otherwise it takes the box's normal text colour.
  pal.setColor(QPalette::WindowText, problem.isEmpty() ? palette().color(QPalette::WindowText) : QColor(0xC0, 0, 0));
  InfoLabel->setPalette(pal);
  InfoLabel->setToolTip(problem);
  setToolTip(problem);
}

void TPBCom::UpdateText() { ShowPortText(); }

TPBUDP::TPBUDP(TInterfaceSheet& sheet, QWidget* parent) : TPortBox(sheet, parent) {
  // Kind 2 gives page index 1, the UDP page.
  BoxKind = 2;
  TitleLabel->setText(tr("IP/UDP Socket"));
  BoxIcon->setPixmap(PortPicture(QStringLiteral("44x12_UDP")));
  BoxIcon->adjustSize();
}

void TPBUDP::UpdateText() { ShowPortText(); }

TPBTCP::TPBTCP(TInterfaceSheet& sheet, QWidget* parent) : TPortBox(sheet, parent) {
  // Kind 4 gives page index 3, because the send-only page sits at index 2.
  BoxKind = 4;
  // Shown only: the kind's identity is the class and its section name.
  TitleLabel->setText(tr("TCP-Verbindung"));
  BoxIcon->setPixmap(PortPicture(QStringLiteral("44x12_TCP")));
}

void TPBTCP::UpdateText() { ShowPortText(); }

// --- TInterfaceSheet -------------------------------------------------------------

TInterfaceSheet::TInterfaceSheet(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("InterfaceSheet"));
  Fill(this, kSheetColor);
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  // UpdatePorts calls this through the member, so it tolerates the function being empty and then
  // lists no ports.
  SystemPorts = [] {
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
    return names;
  };

  Background = new QScrollArea(this);
  Background->setObjectName(QStringLiteral("Background"));
  Background->setFrameShape(QFrame::NoFrame);
  // A window too small for the settings scrolls them instead of cutting
  // off their lower rows.
  Background->setWidgetResizable(true);
  // Below kGroundWidth by kGroundHeight the outer scroll area shows scroll bars instead of
  // shrinking the ground.
  auto* ground = new QWidget;
  Fill(ground, kBackgroundColor);
  ground->setMinimumSize(kGroundWidth, kGroundHeight);
  Background->setWidget(ground);
  // Watched for resizes, which size the box panel, and for clicks on empty space.
  ground->installEventFilter(this);

  PanelPB = new QWidget(ground);
  PanelPB->setObjectName(QStringLiteral("PanelPB"));
  PanelPB->setGeometry(16, 16, 352, 466);
  ScrollBoxPB = new QScrollArea(PanelPB);
  ScrollBoxPB->setObjectName(QStringLiteral("ScrollBoxPB"));
  ScrollBoxPB->setFrameShape(QFrame::NoFrame);
  ScrollBoxPB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBoxPB->setGeometry(0, 0, 352, 466);
  // Starts one pixel high; RelayoutBoxes grows it to fit the boxes.
  BoxArea = new QWidget;
  Fill(BoxArea, kBackgroundColor);
  BoxArea->resize(352, 1);
  ScrollBoxPB->setWidget(BoxArea);
  BoxArea->installEventFilter(this);
  // A grey frame behind the boxes; the one-pixel gaps RelayoutBoxes leaves between them show it as
  // separator lines.
  Frame = new QFrame(BoxArea);
  Frame->setObjectName(QStringLiteral("Frame"));
  Fill(Frame, 0x808080);
  Frame->setGeometry(0, 0, 352, 1);

  // Pages are added in the order serial 0, UDP 1, send-only 2, TCP 3, which SelectBox relies on
  // through BoxKind - 1.
  Notebook1 = new QStackedWidget(ground);
  Notebook1->setObjectName(QStringLiteral("Notebook1"));
  Notebook1->setGeometry(376, 16, 514, 384);
  BuildComPage();
  BuildUDPPage();
  // A send-only socket page exists in the layout but is never chosen.
  PageUDPSend = new QWidget(Notebook1);
  PageUDPSend->setObjectName(QStringLiteral("PageUDPSend"));
  Text(PageUDPSend, tr("UDP Socket zum Senden"), 16, 16, true);
  Notebook1->addWidget(PageUDPSend);
  BuildTCPPage();
  // Hidden until a box is selected.
  Notebook1->hide();
}

TInterfaceSheet::~TInterfaceSheet() {
  // Boxes of ports that outlive the sheet must not call back into it.
  for (TPortBox* box : PortBoxList)
    if (box->BoxPort) box->BoxPort->PortBox = nullptr;
}

void TInterfaceSheet::BuildComPage() {
  PageComPort = new QWidget(Notebook1);
  PageComPort->setObjectName(QStringLiteral("PageComPort"));
  auto* left = new QWidget(PageComPort);
  Fill(left, kMarkedColor);
  left->setGeometry(8, 0, 232, 376);
  Text(left, tr("Serielle Schnittstelle"), 16, 16, true);
  const QString labels[] = {tr("Port"), tr("Baudrate"), tr("Datenbit"), tr("Parität"), tr("Stoppbit")};
  // Labels sit at y 56, 104, 152, 200 and 248, level with the combos placed 48 apart from y 48.
  for (int i = 0; i < 5; ++i) Text(left, labels[i], 16, 56 + i * 48);
  ComboBoxPort = Combo(left, "ComboBoxPort", true, 96, 48);
  ComboBoxBaudrate = Combo(left, "ComboBoxBaudrate", true, 96, 96);
  for (const char* rate : kBaudrates) ComboBoxBaudrate->addItem(QString::fromLatin1(rate));
  ComboBoxDatenbit = Combo(left, "ComboBoxDatenbit", false, 96, 144);
  for (int bits : kDatabits) ComboBoxDatenbit->addItem(QString::number(bits));
  ComboBoxParity = Combo(left, "ComboBoxParity", false, 96, 192);
  for (const char* name : kParityNames) ComboBoxParity->addItem(QCoreApplication::translate("TInterfaceSheet", name));
  ComboBoxStoppbit = Combo(left, "ComboBoxStoppbit", false, 96, 240);
  ComboBoxStoppbit->addItems({QStringLiteral("1"), QStringLiteral("2")});
  BuildComLineSettings(left);
  // Only the fixed COM names at first; the system's ports come in through UpdatePorts when the
  // sheet is shown.
  FillPortCombo({});
  // activated covers picking from the list; editingFinished covers typed text and exists only for
  // the editable boxes, the others having no lineEdit.
  for (QComboBox* box : {ComboBoxPort, ComboBoxBaudrate, ComboBoxDatenbit, ComboBoxParity, ComboBoxStoppbit}) {
    connect(box, &QComboBox::activated, this, &TInterfaceSheet::ComboBoxEditingDone);
    if (box->lineEdit()) connect(box->lineEdit(), &QLineEdit::editingFinished, this, &TInterfaceSheet::ComboBoxEditingDone);
  }

  auto* right = new QWidget(PageComPort);
  Fill(right, kMarkedColor);
  right->setGeometry(256, 0, 232, 288);
  Text(right, tr("Verfügbare Schnittstellen"), 16, 16, true);
  Memo1 = new QListWidget(right);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setSelectionMode(QAbstractItemView::SingleSelection);
  Memo1->setToolTip(tr("Doppelklick: als Port übernehmen"));
  Memo1->setGeometry(16, 48, 200, 184);
  // Double click and Enter both take the listed name as the port.
  connect(Memo1, &QListWidget::itemDoubleClicked, this, &TInterfaceSheet::TakeListedPort);
  connect(Memo1, &QListWidget::itemActivated, this, &TInterfaceSheet::TakeListedPort);
  ButtonRefresh = new QPushButton(tr("Aktualisieren"), right);
  ButtonRefresh->setObjectName(QStringLiteral("ButtonRefresh"));
  ButtonRefresh->setGeometry(16, 240, 112, 28);
  connect(ButtonRefresh, &QPushButton::clicked, this, &TInterfaceSheet::UpdatePorts);
  Notebook1->addWidget(PageComPort);
}

// Below the character format: flow control and the two modem lines.
void TInterfaceSheet::BuildComLineSettings(QWidget* panel) {
  Text(panel, tr("Fluss"), 16, 296);
  ComboBoxFlowControl = Combo(panel, "ComboBoxFlowControl", false, 96, 288);
  for (const char* name : kFlowControlNames) ComboBoxFlowControl->addItem(QCoreApplication::translate("uComLine", name));
  ComboBoxFlowControl->setToolTip(tr("Flusssteuerung"));
  connect(ComboBoxFlowControl, &QComboBox::activated, this, &TInterfaceSheet::ComboBoxEditingDone);
  Text(panel, tr("Leitungen"), 16, 340);
  CheckBoxDTR = new QCheckBox(QStringLiteral("DTR"), panel);
  CheckBoxDTR->setObjectName(QStringLiteral("CheckBoxDTR"));
  CheckBoxDTR->move(96, 338);
  CheckBoxRTS = new QCheckBox(QStringLiteral("RTS"), panel);
  CheckBoxRTS->setObjectName(QStringLiteral("CheckBoxRTS"));
  CheckBoxRTS->move(160, 338);
  for (QCheckBox* box : {CheckBoxDTR, CheckBoxRTS}) {
    box->setToolTip(tr("Zustand der Leitung während der Verbindung"));
    connect(box, &QCheckBox::clicked, this, &TInterfaceSheet::ComboBoxEditingDone);
  }
}

// A flow-control letter not in the table leaves the combo as it was.
void TInterfaceSheet::FillComLineSettings(const TComPort& port) {
  for (int i = 0; i < static_cast<int>(std::size(kFlowControlLetters)); ++i)
    if (kFlowControlLetters[i] == port.FlowControl) ComboBoxFlowControl->setCurrentIndex(i);
  CheckBoxDTR->setChecked(port.Dtr);
  CheckBoxRTS->setChecked(port.Rts);
  // With RTS/CTS the line drives RTS itself.
  CheckBoxRTS->setEnabled(port.FlowControl != 'R');
}

void TInterfaceSheet::StoreComLineSettings(TComPort& port) {
  // Index -1, no item chosen, keeps the port's current letter.
  if (int i = ComboBoxFlowControl->currentIndex(); i >= 0) port.FlowControl = kFlowControlLetters[i];
  port.Dtr = CheckBoxDTR->isChecked();
  port.Rts = CheckBoxRTS->isChecked();
}

void TInterfaceSheet::BuildUDPPage() {
  PageUDPPort = new QWidget(Notebook1);
  PageUDPPort->setObjectName(QStringLiteral("PageUDPPort"));
  auto* panel = new QWidget(PageUDPPort);
  Fill(panel, kMarkedColor);
  panel->setGeometry(8, 0, 232, 288);
  Text(panel, tr("UDP Socket"), 16, 16, true);
  Text(panel, tr("Eigene Adresse"), 16, 48, false, true);
  Text(panel, tr("IP-Adresse"), 16, 76);
  ComboBoxUDPLocalIP = Combo(panel, "ComboBoxUDPLocalIP", true, 96, 72);
  Text(panel, tr("Port"), 16, 110);
  EditUDPLocalPort = new QLineEdit(panel);
  EditUDPLocalPort->setObjectName(QStringLiteral("EditUDPLocalPort"));
  EditUDPLocalPort->setGeometry(96, 106, 128, 25);
  Text(panel, tr("Gegenstelle"), 16, 160, false, true);
  Text(panel, tr("IP-Adresse"), 16, 188);
  ComboBoxUDPClientIP = Combo(panel, "ComboBoxUDPClientIP", true, 96, 184);
  Text(panel, tr("Port"), 16, 222);
  EditUDPClientPort = new QLineEdit(panel);
  EditUDPClientPort->setObjectName(QStringLiteral("EditUDPClientPort"));
  EditUDPClientPort->setGeometry(96, 218, 128, 25);
  for (QLineEdit* edit : {ComboBoxUDPLocalIP->lineEdit(), EditUDPLocalPort, ComboBoxUDPClientIP->lineEdit(),
                          EditUDPClientPort})
    connect(edit, &QLineEdit::editingFinished, this, &TInterfaceSheet::ParamsUDPPortEditingDone);
  Notebook1->addWidget(PageUDPPort);
}

void TInterfaceSheet::BuildTCPPage() {
  PageTCPPort = new QWidget(Notebook1);
  PageTCPPort->setObjectName(QStringLiteral("PageTCPPort"));
  auto* panel = new QWidget(PageTCPPort);
  Fill(panel, kMarkedColor);
  panel->setGeometry(8, 0, 232, 288);
  Text(panel, tr("TCP-Verbindung"), 16, 16, true);
  Text(panel, tr("Gegenstelle"), 16, 48, false, true);
  Text(panel, tr("Adresse"), 16, 76);
  ComboBoxTCPClientIP = Combo(panel, "ComboBoxTCPClientIP", true, 96, 72);
  ComboBoxTCPClientIP->setToolTip(tr("Rechnername, IPv4- oder IPv6-Adresse"));
  Text(panel, tr("Port"), 16, 110);
  EditTCPClientPort = new QLineEdit(panel);
  EditTCPClientPort->setObjectName(QStringLiteral("EditTCPClientPort"));
  EditTCPClientPort->setGeometry(96, 106, 128, 25);
  for (QLineEdit* edit : {ComboBoxTCPClientIP->lineEdit(), EditTCPClientPort})
    connect(edit, &QLineEdit::editingFinished, this, &TInterfaceSheet::ParamsTCPPortEditingDone);
  Notebook1->addWidget(PageTCPPort);
}

// With system ports ttyUSB0 and ttyS0 the list holds those two and then COM1 to COM20, 22 items.
void TInterfaceSheet::FillPortCombo(const QStringList& system) {
  // The system's ports first, then the fixed names; the typed text stays.
  const QString text = ComboBoxPort->currentText();
  // The flag makes ComboBoxEditingDone ignore any signal raised while the items are rebuilt.
  m_filling = true;
  ComboBoxPort->clear();
  ComboBoxPort->addItems(system);
  for (int i = 1; i <= kComPortItems; ++i) ComboBoxPort->addItem(QStringLiteral("COM%1").arg(i));
  // Clearing the index first stops the first item from replacing the text restored below.
  ComboBoxPort->setCurrentIndex(-1);
  ComboBoxPort->setEditText(text);
  m_filling = false;
}

// Any port that is neither a TComPort nor a TTCPPort gets a UDP box.
TPortBox* TInterfaceSheet::CreateBox(TPXPort* port) {
  TPortBox* box = nullptr;
  if (dynamic_cast<TComPort*>(port)) {
    box = new TPBCom(*this, BoxArea);
  } else if (dynamic_cast<TTCPPort*>(port)) {
    box = new TPBTCP(*this, BoxArea);
  } else {
    box = new TPBUDP(*this, BoxArea);
  }
  PortBoxList.push_back(box);
  // The box starts at the top; RelayoutBoxes moves it to its place as the last entry of the list.
  box->setGeometry(0, 0, PanelPB->width(), kBoxHeight);
  box->BoxPort = port;
  box->UpdateText();
  RelayoutBoxes();
  box->show();
  return box;
}

// Marks are cleared first so neither MarkedBox nor EditedBox points at the deleted box; the
// destructor then removes it from PortBoxList.
void TInterfaceSheet::DestroyBox(TPortBox* box) {
  if (!box) return;
  if (MarkedBox == box || EditedBox == box) {
    Notebook1->hide();
    MarkedBox = nullptr;
    EditedBox = nullptr;
  }
  box->BoxPort = nullptr;
  delete box;
  RelayoutBoxes();
}

// Tops run 1, h+2, 2h+3 and so on; boxes 60 high sit at 1, 62 and 123. A box not in the list gets
// the top just below the last one.
int TInterfaceSheet::BoxTop(const TPortBox* box) const {
  int top = 1;
  for (const TPortBox* b : PortBoxList) {
    if (b == box) return top;
    top += b->height() + 1;
  }
  return top;
}

void TInterfaceSheet::RelayoutBoxes() {
  // Stays 1 when there are no boxes, so the frame is one line high.
  int bottom = 1;
  for (TPortBox* box : PortBoxList) {
    const int top = BoxTop(box);
    box->move(0, top);
    bottom = top + box->height() + 1;
  }
  Frame->setGeometry(0, 0, BoxArea->width(), bottom);
  // The area is at least as high as the viewport, so a click below the last box hits BoxArea and
  // clears the selection.
  BoxArea->resize(ScrollBoxPB->viewport()->width(), std::max(bottom, ScrollBoxPB->viewport()->height()));
}

void TInterfaceSheet::SelectBox(TPortBox* box) {
  if (!box) return;
  // Only one box is ever drawn in the marked colour; the previous one is repainted first.
  if (MarkedBox) Fill(MarkedBox, kBoxColor);
  MarkedBox = box;
  Fill(box, kMarkedColor);
  box->setFocus();
  Notebook1->setCurrentIndex(box->BoxKind - 1);
  // EditedBox is the box whose port the page edits; every fill and store handler looks its port up
  // through it.
  EditedBox = box;
  if (box->BoxKind == 1) {
    ComPortSettingUpdate();
  } else if (box->BoxKind == 4) {
    TCPSettingUpdate();
  } else {
    UDPSettingUpdate();
  }
  Notebook1->show();
}

void TInterfaceSheet::ShowNewPort(TPXPort* port) {
  // Only a port that already has a box can be shown.
  if (!port || !port->PortBox) return;
  TPortBox* box = port->PortBox;
  SelectBox(box);
  ScrollBoxPB->ensureWidgetVisible(box, 0, 0);
  // The first field of the chosen page gets the focus so the new port's settings can be typed in
  // at once.
  QWidget* first = box->BoxKind == 1   ? static_cast<QWidget*>(ComboBoxPort)
                   : box->BoxKind == 4 ? static_cast<QWidget*>(ComboBoxTCPClientIP)
                                       : static_cast<QWidget*>(ComboBoxUDPLocalIP);
  Background->ensureWidgetVisible(first);
  first->setFocus(Qt::OtherFocusReason);
}

// EditedBox is kept, so a page shown later by SelectBox still edits a live box.
void TInterfaceSheet::BackgroundClick() {
  if (MarkedBox) Fill(MarkedBox, kBoxColor);
  MarkedBox = nullptr;
  Notebook1->hide();
}

void TInterfaceSheet::DeleteMarked() {
  if (!MarkedBox) return;
  Notebook1->hide();
  TPXPort* port = MarkedBox->BoxPort;
  MarkedBox = nullptr;
  EditedBox = nullptr;
  // The port disconnects first and takes its box with it.
  delete port;
  // A box without a port deletes nothing, so the project is left unchanged.
  if (port) MarkProjectChanged();
  RelayoutBoxes();
}

// The rate is set as edit text, so a rate outside kBaudrates shows as typed.
void TInterfaceSheet::ComPortSettingUpdate() {
  auto* port = EditedBox ? dynamic_cast<TComPort*>(EditedBox->BoxPort) : nullptr;
  if (!port) return;
  // Setting the widgets can raise the signals connected in BuildComPage; the flag keeps them from
  // storing half-filled values.
  m_filling = true;
  ComboBoxPort->setEditText(QString::fromStdString(port->Port));
  ComboBoxBaudrate->setEditText(QString::number(port->Baudrate));
  // A value without an item leaves its box as it was.
  for (int i = 0; i < 2; ++i)
    if (kDatabits[i] == port->Databit) ComboBoxDatenbit->setCurrentIndex(i);
  for (int i = 0; i < 5; ++i)
    if (kParityLetters[i] == port->Parity) ComboBoxParity->setCurrentIndex(i);
  for (int i = 0; i < 2; ++i)
    if (kStopbitCodes[i] == port->Stopbit) ComboBoxStoppbit->setCurrentIndex(i);
  FillComLineSettings(*port);
  m_filling = false;
}

void TInterfaceSheet::ComboBoxEditingDone() {
  if (m_filling) return;
  auto* port = EditedBox ? dynamic_cast<TComPort*>(EditedBox->BoxPort) : nullptr;
  if (!port) return;
  RunChange([&] {
    // A tuple of every stored setting, compared as a whole before and after the store.
    const auto settings = [](const TComPort& p) {
      return std::make_tuple(p.Port, p.Baudrate, p.Databit, p.Parity, p.Stopbit, p.FlowControl, p.Dtr, p.Rts);
    };
    const auto before = settings(*port);
    // The name is cut to kMaxPortName bytes of its UTF-8 form.
    port->Port = ComboBoxPort->currentText().toStdString().substr(0, TComPort::kMaxPortName);
    const QString rate = ComboBoxBaudrate->currentText();
    bool ok = false;
    // "9600" is stored; "0", "-5", "abc" and a number too large for int leave the old rate in
    // place.
    const int value = rate.toInt(&ok);
    // No line runs at 0 bits per second.
    if (DigitsOnly(rate) && ok && value > 0) port->Baudrate = value;
    if (int i = ComboBoxDatenbit->currentIndex(); i >= 0) port->Databit = kDatabits[i];
    if (int i = ComboBoxParity->currentIndex(); i >= 0) port->Parity = kParityLetters[i];
    if (int i = ComboBoxStoppbit->currentIndex(); i >= 0) port->Stopbit = kStopbitCodes[i];
    StoreComLineSettings(*port);
    // Leaving a field unchanged is no edit of the project.
    if (settings(*port) != before) MarkProjectChanged();
    EditedBox->UpdateText();
    // Refilling shows the stored values, so a refused rate such as "0" snaps back to the previous
    // one.
    ComPortSettingUpdate();
  });
}

// Every edit takes this path: with ChangePorts set it receives the label and the change, otherwise
// the change runs at once.
void TInterfaceSheet::RunChange(const std::function<void()>& change) {
  if (ChangePorts)
    ChangePorts(tr("Schnittstelle ändern"), change);
  else
    change();
}

void TInterfaceSheet::TakeListedPort(QListWidgetItem* item) {
  // The disabled note shown when no ports exist cannot be taken.
  if (!item || !(item->flags() & Qt::ItemIsEnabled)) return;
  ComboBoxPort->setEditText(item->text());
  // Goes through the normal store path, so the chosen name is cut, compared and marked like a
  // typed one.
  ComboBoxEditingDone();
}

void TInterfaceSheet::UDPSettingUpdate() {
  auto* port = EditedBox ? dynamic_cast<TUDPPort*>(EditedBox->BoxPort) : nullptr;
  if (!port) return;
  m_filling = true;
  ComboBoxUDPLocalIP->setEditText(QString::fromStdString(port->Ip));
  EditUDPLocalPort->setText(QString::fromStdString(port->Port));
  ComboBoxUDPClientIP->setEditText(QString::fromStdString(port->ClientIp));
  EditUDPClientPort->setText(QString::fromStdString(port->ClientPort));
  // A snapshot of all six fields; ParamsUDPPortEditingDone stores only when the shown text differs
  // from it.
  m_shown = ShownFields();
  m_filling = false;
}

void TInterfaceSheet::ParamsUDPPortEditingDone() {
  // Leaving fields nobody changed stores nothing: the port may have been
  // set since they were filled.
  if (m_filling || ShownFields() == m_shown) return;
  auto* port = EditedBox ? dynamic_cast<TUDPPort*>(EditedBox->BoxPort) : nullptr;
  if (!port) return;
  RunChange([&] {
    // Each field is cut to kMaxField bytes.
    auto cut = [](const QString& text) { return text.toStdString().substr(0, TUDPPort::kMaxField); };
    // The old values are kept so only a real change marks the project.
    const std::string fields[] = {port->Ip, port->Port, port->ClientIp, port->ClientPort};
    port->Ip = cut(ComboBoxUDPLocalIP->currentText());
    port->Port = cut(EditUDPLocalPort->text());
    port->ClientIp = cut(ComboBoxUDPClientIP->currentText());
    port->ClientPort = cut(EditUDPClientPort->text());
    if (fields[0] != port->Ip || fields[1] != port->Port || fields[2] != port->ClientIp || fields[3] != port->ClientPort)
      MarkProjectChanged();
    EditedBox->UpdateText();
    UDPSettingUpdate();
  });
}

void TInterfaceSheet::TCPSettingUpdate() {
  auto* port = EditedBox ? dynamic_cast<TTCPPort*>(EditedBox->BoxPort) : nullptr;
  if (!port) return;
  m_filling = true;
  ComboBoxTCPClientIP->setEditText(QString::fromStdString(port->ClientIp));
  EditTCPClientPort->setText(QString::fromStdString(port->ClientPort));
  m_shown = ShownFields();
  m_filling = false;
}

void TInterfaceSheet::ParamsTCPPortEditingDone() {
  // Same rule as the UDP page: untouched fields store nothing.
  if (m_filling || ShownFields() == m_shown) return;
  auto* port = EditedBox ? dynamic_cast<TTCPPort*>(EditedBox->BoxPort) : nullptr;
  if (!port) return;
  RunChange([&] {
    auto cut = [](const QString& text) { return text.toStdString().substr(0, TTCPPort::kMaxField); };
    const std::string ip = cut(ComboBoxTCPClientIP->currentText());
    const std::string number = cut(EditTCPClientPort->text());
    // Compared before assignment, while the port still holds the old values.
    if (ip != port->ClientIp || number != port->ClientPort) MarkProjectChanged();
    port->ClientIp = ip;
    port->ClientPort = number;
    EditedBox->UpdateText();
    TCPSettingUpdate();
  });
}

// The UDP and TCP fields together in a fixed order, so one snapshot serves whichever page is
// shown.
QStringList TInterfaceSheet::ShownFields() const {
  return {ComboBoxUDPLocalIP->currentText(), EditUDPLocalPort->text(), ComboBoxUDPClientIP->currentText(),
          EditUDPClientPort->text(), ComboBoxTCPClientIP->currentText(), EditTCPClientPort->text()};
}

void TInterfaceSheet::UpdatePorts() {
  // At most kMaxListedPorts names reach the list and the combo.
  const QStringList names = SystemPorts ? SystemPorts() : QStringList();
  Memo1->clear();
  if (names.isEmpty()) {
    // A note, not a port: it cannot be picked.
    auto* note = new QListWidgetItem(tr("Keine Schnittstellen verfügbar"), Memo1);
    note->setFlags(Qt::NoItemFlags);
  } else {
    Memo1->addItems(names.mid(0, kMaxListedPorts));
  }
  FillPortCombo(names.mid(0, kMaxListedPorts));
  // FillPortCombo keeps whatever text is typed; refilling restores the port's stored name in its
  // place.
  if (EditedBox && EditedBox->BoxKind == 1) ComPortSettingUpdate();
}

void TInterfaceSheet::UpdateAllBoxes() {
  for (TPortBox* box : PortBoxList) box->UpdateText();
}

// Drops the marks without deleting any box, then lines up the boxes that remain.
void TInterfaceSheet::ForgetMarks() {
  Notebook1->hide();
  MarkedBox = nullptr;
  EditedBox = nullptr;
  RelayoutBoxes();
}

void TInterfaceSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing refreshes the box texts and the system's port list.
  UpdateAllBoxes();
  UpdatePorts();
}

// The outer scroll area always fills the whole sheet.
void TInterfaceSheet::resizeEvent(QResizeEvent*) { Background->setGeometry(rect()); }

bool TInterfaceSheet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == Background->widget()) {
    // The box panel keeps its distance to the bottom edge.
    PanelPB->resize(352, std::max(60, Background->widget()->height() - 32));
    ScrollBoxPB->resize(PanelPB->size());
    RelayoutBoxes();
  }
  // A press on empty space clears the selection and hides the editor; the event is consumed.
  if (event->type() == QEvent::MouseButtonPress && (watched == BoxArea || watched == Background->widget())) {
    BackgroundClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
