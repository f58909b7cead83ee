/*
 * Drives the interface sheet through a real, shown window. Ports created in a test get their boxes
 * from the sheet through the port hooks. The tests then click, type and choose in the sheet's
 * widgets and check both the port fields and what the widgets show. The sheet's SystemPorts
 * callback returns a fixture list, so each test decides which ports the system reports. Typing and
 * choosing are imitated by setting a widget and emitting the signal a user action would, and a few
 * tests send real mouse and key events.
 */
#include "PortTestUtil.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uUDPPort.h"
#include "project/uProjectState.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

class TInterfaceSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet = std::make_unique<TInterfaceSheet>(nullptr);
    // The callback returns the current contents of systemPorts each time it is called, so a change
    // made mid-test takes effect on the next UpdatePorts or refresh.
    sheet->SystemPorts = [this] { return systemPorts; };
    TInterfaceSheet* s = sheet.get();
    TPortHooks hooks;
    // With these hooks set, each port constructed afterwards gets a box from the sheet and each
    // deleted port has its box removed; that is why three new ports give three boxes.
    hooks.CreateBox = [s](TPXPort* p) { return s->CreateBox(p); };
    hooks.DestroyBox = [s](TPortBox* b) { s->DestroyBox(b); };
    SetPortHooks(hooks);
    sheet->resize(954, 500);
    sheet->show();
    // Box positions and mouse clicks below act on the laid-out window, so the test waits until it
    // is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  }
  void TearDown() override {
    // Ports are deleted while the hooks still point at the live sheet, so their boxes go through
    // DestroyBox; resetting the sheet first would leave the hooks calling into a destroyed object.
    TPXPort::DeleteAllPorts();
    SetPortHooks({});
    sheet.reset();
  }

  static QColor colorOf(QWidget* w) { return w->palette().color(QPalette::Window); }
  static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2)); }
  // setCurrentIndex alone does not emit activated, the signal for a user's choice, so it is
  // emitted by hand with the same index.
  static void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // setText does not emit editingFinished, so it is emitted by hand as if the user had left the
  // field.
  static void type(QComboBox* box, const QString& text) {
    box->lineEdit()->setText(text);
    emit box->lineEdit()->editingFinished();
  }

  QStringList systemPorts;
  PortEnvironment env;
  std::unique_ptr<TInterfaceSheet> sheet;
};

TEST_F(TInterfaceSheetTest, boxesShowTheirPortsAndStackWithoutGaps) {
  auto* com = new TComPort();
  auto* udp = new TUDPPort();
  auto* third = new TComPort();
  ASSERT_EQ(sheet->PortBoxList.size(), 3u);
  EXPECT_EQ(com->PortBox->TitleLabel->text(), QStringLiteral("Serielle Schnittstelle"));
  EXPECT_EQ(com->PortBox->InfoLabel->text(), QStringLiteral("COM5 | 115200 |"));
  EXPECT_EQ(udp->PortBox->TitleLabel->text(), QStringLiteral("IP/UDP Socket"));
  EXPECT_EQ(udp->PortBox->InfoLabel->text(), QStringLiteral("192.168.2.8 /15005 | 192.168.2.7 /15005 |"));
  // Boxes stack from y 1 in steps of 56 (1, 57, 113), one per port in creation order.
  EXPECT_EQ(com->PortBox->y(), 1);
  EXPECT_EQ(udp->PortBox->y(), 57);
  EXPECT_EQ(third->PortBox->y(), 113);
  EXPECT_TRUE(sheet->Notebook1->isHidden());

  sheet->SelectBox(udp->PortBox);
  // Clicking the second box's info label keeps the UDP box marked, so DeleteMarked removes that
  // port.
  click(sheet->PortBoxList[1]->InfoLabel);
  sheet->DeleteMarked();
  EXPECT_EQ(TPXPort::PortList(), (std::vector<TPXPort*>{com, third}));
  // The third box closes the gap at y 57, and the frame ends 55 + 1 pixels below it, 113 in all.
  EXPECT_EQ(third->PortBox->y(), 57);
  EXPECT_EQ(sheet->Frame->height(), 57 + 55 + 1);
  EXPECT_TRUE(sheet->Notebook1->isHidden());
  sheet->DeleteMarked();  // nothing marked: nothing happens
  EXPECT_EQ(TPXPort::PortList().size(), 2u);
}

TEST_F(TInterfaceSheetTest, clickMarksAndOpensTheSettingsBackgroundUnmarks) {
  auto* com = new TComPort();
  auto* udp = new TUDPPort();
  click(com->PortBox->TitleLabel);
  EXPECT_EQ(sheet->MarkedBox, com->PortBox);
  // The marked box takes colour C4/DE/E1, and a box that loses the mark goes back to DE/DE/DE.
  EXPECT_EQ(colorOf(com->PortBox), QColor(0xC4, 0xDE, 0xE1));
  EXPECT_FALSE(sheet->Notebook1->isHidden());
  EXPECT_EQ(sheet->Notebook1->currentWidget(), sheet->PageComPort);
  EXPECT_EQ(sheet->ComboBoxPort->currentText(), QStringLiteral("COM5"));

  click(udp->PortBox);
  EXPECT_EQ(colorOf(com->PortBox), QColor(0xDE, 0xDE, 0xDE));
  EXPECT_EQ(sheet->Notebook1->currentWidget(), sheet->PageUDPPort);
  EXPECT_EQ(sheet->EditUDPClientPort->text(), QStringLiteral("15005"));

  // The point (100, 300) lies below the second box, which ends at 112, so the click hits the area
  // background and clears the mark.
  QTest::mouseClick(sheet->BoxArea, Qt::LeftButton, {}, QPoint(100, 300));
  EXPECT_EQ(sheet->MarkedBox, nullptr);
  EXPECT_EQ(colorOf(udp->PortBox), QColor(0xDE, 0xDE, 0xDE));
  EXPECT_TRUE(sheet->Notebook1->isHidden());
}

TEST_F(TInterfaceSheetTest, serialPageWritesEverySettingAtOnce) {
  auto* com = new TComPort();
  sheet->SelectBox(com->PortBox);
  choose(sheet->ComboBoxParity, 2);  // "Ungerade"
  EXPECT_EQ(com->Parity, 'O');
  // The info label shows only port and rate, so a parity change leaves it as it was.
  EXPECT_EQ(com->PortBox->InfoLabel->text(), QStringLiteral("COM5 | 115200 |"));
  choose(sheet->ComboBoxParity, 3);
  EXPECT_EQ(com->Parity, 'M');
  choose(sheet->ComboBoxStoppbit, 1);
  EXPECT_EQ(com->Stopbit, 2);
  choose(sheet->ComboBoxDatenbit, 0);
  EXPECT_EQ(com->Databit, 7);
  type(sheet->ComboBoxBaudrate, QStringLiteral("9600"));
  EXPECT_EQ(com->Baudrate, 9600);
  type(sheet->ComboBoxBaudrate, QStringLiteral("96x0"));
  EXPECT_EQ(com->Baudrate, 9600) << "a rate with a letter is not taken";
  type(sheet->ComboBoxPort, QStringLiteral("/dev/pts/7"));
  EXPECT_EQ(com->Port, "/dev/pts/7");
  EXPECT_EQ(com->PortBox->InfoLabel->text(), QStringLiteral("/dev/pts/7 | 9600 |"));

  // A value without an item leaves its box as it was.
  com->Stopbit = 1;
  sheet->SelectBox(com->PortBox);
  EXPECT_EQ(sheet->ComboBoxStoppbit->currentText(), QStringLiteral("2"));
}

// The field kept showing "12abc" while 9600 was in effect, and 0 was taken.
TEST_F(TInterfaceSheetTest, fieldsShowTheValueInEffectAfterEditing) {
  auto* com = new TComPort();
  sheet->SelectBox(com->PortBox);
  type(sheet->ComboBoxBaudrate, QStringLiteral("9600"));
  struct Case {
    const char* typed;
    int32_t stored;
  };
  // Each rejected entry keeps 9600, and the field is reset to show it: letters, zero, a negative
  // number, empty text, a leading space and a number beyond int32. "00300" is taken as 300 and
  // shown as "300".
  constexpr Case kCases[] = {{"12abc", 9600}, {"0", 9600},      {"-300", 9600}, {"", 9600},
                             {" 4800", 9600}, {"99999999999", 9600}, {"00300", 300}, {"57600", 57600}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    type(sheet->ComboBoxBaudrate, QString::fromLatin1(c.typed));
    EXPECT_EQ(com->Baudrate, c.stored);
    EXPECT_EQ(sheet->ComboBoxBaudrate->currentText(), QString::number(c.stored));
  }
  // A 300-character name is stored shortened, and the field must show the stored text rather than
  // what was typed.
  type(sheet->ComboBoxPort, QString(300, QLatin1Char('x')));
  EXPECT_EQ(sheet->ComboBoxPort->currentText(), QString::fromStdString(com->Port)) << "shown as cut";

  // Leaving the field by the keyboard, as the user does.
  sheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
  sheet->ComboBoxBaudrate->lineEdit()->setFocus();
  sheet->ComboBoxBaudrate->lineEdit()->selectAll();
  QTest::keyClicks(sheet->ComboBoxBaudrate->lineEdit(), QStringLiteral("12abc"));
  QTest::keyClick(sheet->ComboBoxBaudrate->lineEdit(), Qt::Key_Tab);
  EXPECT_EQ(com->Baudrate, 57600);
  EXPECT_EQ(sheet->ComboBoxBaudrate->currentText(), QStringLiteral("57600"));

  auto* udp = new TUDPPort();
  sheet->SelectBox(udp->PortBox);
  // The UDP client port is cut the same way, and its field shows the stored text.
  sheet->EditUDPClientPort->setText(QString(300, QLatin1Char('9')));
  emit sheet->EditUDPClientPort->editingFinished();
  EXPECT_EQ(sheet->EditUDPClientPort->text(), QString::fromStdString(udp->ClientPort)) << "shown as cut";
  EXPECT_LT(udp->ClientPort.size(), 300u);
}

// Flow control and the modem lines are set on the serial page; every real
// change marks the project changed, leaving a field as it was does not.
TEST_F(TInterfaceSheetTest, serialLineSettingsAndTheChangedMark) {
  auto* com = new TComPort();
  auto* other = new TComPort();
  // A second port with 'R' flow control and DTR off lets the end of the test check that the page
  // loads each port's own values.
  other->FlowControl = 'R';
  other->Dtr = false;
  sheet->SelectBox(com->PortBox);
  EXPECT_EQ(sheet->ComboBoxFlowControl->currentText(), QStringLiteral("Keine"));
  EXPECT_TRUE(sheet->CheckBoxDTR->isChecked());
  EXPECT_TRUE(sheet->CheckBoxRTS->isChecked());
  for (const char* rate : {"921600", "1000000", "2000000", "3000000"})
    EXPECT_GE(sheet->ComboBoxBaudrate->findText(QString::fromLatin1(rate)), 0) << rate;

  ClearProjectChanged();
  // Typing the rate already in effect and choosing parity item 0 store nothing new, so the changed
  // mark stays clear.
  type(sheet->ComboBoxBaudrate, QStringLiteral("115200"));
  choose(sheet->ComboBoxParity, 0);
  EXPECT_FALSE(ProjectChanged()) << "nothing changed";

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> stored;
  };
  const Step steps[] = {
      {"XON/XOFF", [&] { choose(sheet->ComboBoxFlowControl, 2); }, [&] { return com->FlowControl == 'X'; }},
      {"DTR off", [&] { QTest::mouseClick(sheet->CheckBoxDTR, Qt::LeftButton, {}, QPoint(4, 8)); },
       [&] { return !com->Dtr; }},
      {"RTS off", [&] { QTest::mouseClick(sheet->CheckBoxRTS, Qt::LeftButton, {}, QPoint(4, 8)); },
       [&] { return !com->Rts; }},
      {"1000000", [&] { type(sheet->ComboBoxBaudrate, QStringLiteral("1000000")); },
       [&] { return com->Baudrate == 1000000; }},
      {"250000", [&] { type(sheet->ComboBoxBaudrate, QStringLiteral("250000")); },
       [&] { return com->Baudrate == 250000; }},
      {"RTS/CTS", [&] { choose(sheet->ComboBoxFlowControl, 1); }, [&] { return com->FlowControl == 'R'; }},
      {"parity", [&] { choose(sheet->ComboBoxParity, 1); }, [&] { return com->Parity == 'E'; }},
  };
  // Each step clears the mark first, so it passes only on its own change. RTS off must come before
  // RTS/CTS, which disables the RTS box.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ClearProjectChanged();
    step.act();
    EXPECT_TRUE(step.stored());
    EXPECT_TRUE(ProjectChanged());
  }
  EXPECT_FALSE(sheet->CheckBoxRTS->isEnabled()) << "with RTS/CTS the line drives RTS";
  EXPECT_EQ(com->PortBox->InfoLabel->text(), QStringLiteral("COM5 | 250000 |"));
  EXPECT_TRUE(sheet->grab().save(QStringLiteral("/tmp/pultora-interface-serial-lines.png")));

  // The page shows each port's own settings.
  sheet->SelectBox(other->PortBox);
  EXPECT_EQ(sheet->ComboBoxFlowControl->currentText(), QStringLiteral("RTS/CTS"));
  EXPECT_FALSE(sheet->CheckBoxDTR->isChecked());
  EXPECT_FALSE(sheet->CheckBoxRTS->isEnabled());
  ClearProjectChanged();
  // Loading a port's values into the widgets must not count as an edit.
  sheet->SelectBox(com->PortBox);
  EXPECT_FALSE(ProjectChanged()) << "showing a port is no edit";
}

TEST_F(TInterfaceSheetTest, udpPageCopiesTheTextsUnchecked) {
  auto* udp = new TUDPPort();
  sheet->SelectBox(udp->PortBox);
  // Both texts are stored as typed, so "abc" becomes the port and appears in the info label.
  type(sheet->ComboBoxUDPLocalIP, QStringLiteral("127.0.0.1"));
  sheet->EditUDPLocalPort->setText(QStringLiteral("abc"));
  emit sheet->EditUDPLocalPort->editingFinished();
  EXPECT_EQ(udp->Ip, "127.0.0.1");
  EXPECT_EQ(udp->Port, "abc");
  EXPECT_EQ(udp->PortBox->InfoLabel->text(), QStringLiteral("127.0.0.1 /abc | 192.168.2.7 /15005 |"));
}

TEST_F(TInterfaceSheetTest, systemPortsAreListedAndOfferedFirst) {
  auto* com = new TComPort();
  sheet->SelectBox(com->PortBox);
  systemPorts = {};
  // With no system ports, the list holds one note line and the port box still offers 20 names
  // starting at COM1.
  sheet->UpdatePorts();
  ASSERT_EQ(sheet->Memo1->count(), 1);
  EXPECT_EQ(sheet->Memo1->item(0)->text(), QStringLiteral("Keine Schnittstellen verfügbar"));
  EXPECT_EQ(sheet->ComboBoxPort->count(), 20);
  EXPECT_EQ(sheet->ComboBoxPort->itemText(0), QStringLiteral("COM1"));
  emit sheet->Memo1->itemDoubleClicked(sheet->Memo1->item(0));
  EXPECT_EQ(com->Port, "COM5") << "the note is no port";

  systemPorts = {QStringLiteral("ttyUSB0"), QStringLiteral("ttyS0")};
  // The refresh button reruns the listing. System ports are placed ahead of the 20 names, so COM1
  // moves to item 2.
  QTest::mouseClick(sheet->ButtonRefresh, Qt::LeftButton);
  ASSERT_EQ(sheet->Memo1->count(), 2);
  EXPECT_EQ(sheet->Memo1->item(0)->text(), QStringLiteral("ttyUSB0"));
  EXPECT_EQ(sheet->Memo1->item(1)->text(), QStringLiteral("ttyS0"));
  EXPECT_EQ(sheet->ComboBoxPort->itemText(0), QStringLiteral("ttyUSB0"));
  EXPECT_EQ(sheet->ComboBoxPort->itemText(2), QStringLiteral("COM1"));
  EXPECT_EQ(sheet->ComboBoxPort->currentText(), QStringLiteral("COM5")) << "the port's own name stays";

  // A double click on a listed port makes it the port's name.
  const QRect second = sheet->Memo1->visualItemRect(sheet->Memo1->item(1));
  // List clicks are delivered to the viewport at the item's centre; a single click only selects
  // it.
  QTest::mouseClick(sheet->Memo1->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(com->Port, "COM5") << "a single click only marks";
  QTest::mouseDClick(sheet->Memo1->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(com->Port, "ttyS0");
  EXPECT_EQ(sheet->ComboBoxPort->currentText(), QStringLiteral("ttyS0"));
  EXPECT_EQ(com->PortBox->InfoLabel->text(), QStringLiteral("ttyS0 | 115200 |"));
  EXPECT_TRUE(sheet->grab().save(QStringLiteral("/tmp/pultora-interface-ports.png")));

  systemPorts.clear();
  for (int i = 0; i < 150; ++i) systemPorts << QStringLiteral("tty%1").arg(i);
  sheet->UpdatePorts();
  // 150 reported ports are cut to 100 list lines.
  EXPECT_EQ(sheet->Memo1->count(), 100);
}

TEST_F(TInterfaceSheetTest, deleteKeyOnTheMarkedBoxDeletesItsPort) {
  auto* com = new TComPort();
  new TUDPPort();
  sheet->SelectBox(com->PortBox);
  // The Delete key goes to the marked box widget itself, which deletes its port; the UDP box then
  // moves up to y 1.
  QTest::keyClick(sheet->PortBoxList[0], Qt::Key_Delete);
  ASSERT_EQ(TPXPort::PortList().size(), 1u);
  EXPECT_NE(dynamic_cast<TUDPPort*>(TPXPort::PortList()[0]), nullptr);
  EXPECT_EQ(sheet->PortBoxList[0]->y(), 1);
}

TEST_F(TInterfaceSheetTest, sheetWithPortsLooksRight) {
  new TComPort();
  auto* udp = new TUDPPort();
  new TComPort();
  sheet->SelectBox(udp->PortBox);
  const QString out = QStringLiteral("/tmp/pultora-interface-sheet.png");
  EXPECT_TRUE(sheet->grab().save(out));
}

}  // namespace
