/*
 * Tests for the push button: TPXButton holds one child button, B1, inside a painted frame and
 * sends numbers on the output channel named by its source formula. The fixture's addButton creates
 * a button on the sheet, sets its source and builds dependencies; clicks come from QTest or from
 * QMouseEvents sent directly. Results are read from the fixture's sent list of messages and the
 * colour of the last flash block, and the fixture's accepting and connected flags make sends fail.
 * Last, memory read from /proc/self/status bounds what painting a huge button and a huge string
 * sender costs.
 */
#include "instruments/uPXButton.h"

#include "InstrumentTestUtil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Flash colours: green for a message sent, yellow when the connection refuses it or is down, red
// when the source names no valid channel.
const QColor kGreen(0, 0x80, 0);
const QColor kYellow(0xFF, 0xFF, 0);
const QColor kRed(0xFF, 0, 0);

class TPXButtonTest : public TInstrumentTest {
 protected:
  // BuildDependencies rebuilds the face caption from the formula, so it is empty afterwards.
  TPXButton* addButton(const char* source) {
    auto* b = static_cast<TPXButton*>(CreateButton(sheet.get()));
    b->SetSource(source);
    BuildDependencies();
    return b;
  }
  // The centre in B1's own coordinates, as QTest and QMouseEvent expect.
  static QPoint middle(QWidget* w) { return w->rect().center(); }
};

TEST_F(TPXButtonTest, newButtonShowsStartOnAGreyFace) {
  auto* b = static_cast<TPXButton*>(CreateButton(sheet.get()));
  EXPECT_EQ(b->KindNumber, 8);
  EXPECT_EQ(b->ClassTag, "PXButton");
  EXPECT_EQ(b->InputKind, kInputOutputChannel);
  EXPECT_FALSE(b->Displays);
  EXPECT_EQ(b->size(), QSize(100, 50));
  EXPECT_EQ(b->B1->objectName(), "B1");
  EXPECT_EQ(b->B1->text(), "Start");
  // B1 is inset by frame width − 1 on each side: 6 gives 5, so 100 − 10 = 90 by 50 − 10 = 40.
  EXPECT_EQ(b->B1->geometry(), QRect(5, 5, 90, 40)) << "a 5-pixel frame on every side";
  EXPECT_EQ(b->FrameBrushColor(), 0x707070u);
  EXPECT_EQ(b->findChildren<QWidget*>(), QList<QWidget*>{b->B1}) << "the frame is painted: B1 is the only child";
  b->SetFrameWidth(10);
  // Frame width 10 insets by 9: 100 − 18 = 82 by 50 − 18 = 32.
  EXPECT_EQ(b->B1->geometry(), QRect(9, 9, 82, 32));
}

TEST_F(TPXButtonTest, clickSendsOneOnTheOutputChannel) {
  TPXButton* b = addButton("#5");
  // In the default mode a click sends 1 on release only, as "#<channel>F1;".
  QTest::mousePress(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_TRUE(sent.empty()) << "nothing on the press";
  QTest::mouseRelease(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_EQ(sent, std::vector<std::string>{"#5F1;"});
  EXPECT_EQ(lastFlash(b), kGreen);
  b->B1->setFocus();
  QTest::keyClick(b->B1, Qt::Key_Space);
  EXPECT_EQ(sent, (std::vector<std::string>{"#5F1;", "#5F1;"})) << "the keyboard clicks too";
}

TEST_F(TPXButtonTest, onOffModeSendsOneOnPressAndZeroOnRelease) {
  // "#013" names channel 13, which the message writes as "#13".
  TPXButton* b = addButton("#013");
  b->SetDoubleNotify(true);
  QTest::mousePress(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_EQ(sent, std::vector<std::string>{"#13F1;"}) << "the channel in decimal, no leading zeros";
  QTest::mouseRelease(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_EQ(sent, (std::vector<std::string>{"#13F1;", "#13F0;"})) << "and the click after it sends nothing";

  // A quick second press comes as a double click.
  QMouseEvent twice(QEvent::MouseButtonDblClick, middle(b->B1), b->B1->mapToGlobal(middle(b->B1)), Qt::LeftButton,
                    Qt::LeftButton, {});
  QApplication::sendEvent(b->B1, &twice);
  QTest::mouseRelease(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_EQ(sent, (std::vector<std::string>{"#13F1;", "#13F0;", "#13F1;", "#13F0;"}));

  sent.clear();
  b->B1->setFocus();
  QTest::keyClick(b->B1, Qt::Key_Space);
  EXPECT_TRUE(sent.empty()) << "keyboard activation sends nothing in on/off mode";
}

TEST_F(TPXButtonTest, onOffModeTakesAnyMouseButtonAndSeesOnePressWhileAnyIsHeld) {
  TPXButton* b = addButton("#5");
  b->SetDoubleNotify(true);
  // A right button works like the left one in on/off mode.
  QTest::mousePress(b->B1, Qt::RightButton, {}, middle(b->B1));
  QTest::mouseRelease(b->B1, Qt::RightButton, {}, middle(b->B1));
  EXPECT_EQ(sent, (std::vector<std::string>{"#5F1;", "#5F0;"}));

  // Left down, middle down, left up, middle up: one press, one release.
  sent.clear();
  const QPoint at = middle(b->B1);
  const QPoint global = b->B1->mapToGlobal(at);
  // Only the first press, with nothing else held, sends 1, and only the last release, leaving no
  // button held, sends 0.
  const struct {
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::MouseButtons held;
  } steps[] = {{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
               {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton},
               {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::MiddleButton},
               {QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton}};
  for (const auto& step : steps) {
    QMouseEvent e(step.type, at, global, step.button, step.held, {});
    QApplication::sendEvent(b->B1, &e);
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"#5F1;", "#5F0;"}));
}

TEST_F(TPXButtonTest, messageTheConnectionRefusesFlashesYellow) {
  TPXButton* b = addButton("#5");
  // The fixture refuses the send, so nothing reaches the sent list and the button flashes yellow;
  // once accepting again, the next click flashes green.
  accepting = false;  // as with a full send queue
  QTest::mouseClick(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(lastFlash(b), kYellow);
  accepting = true;
  QTest::mouseClick(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_EQ(lastFlash(b), kGreen);
}

TEST_F(TPXButtonTest, notConnectedFlashesYellowAndSendsNothing) {
  TPXButton* b = addButton("#5");
  connected = false;
  QTest::mouseClick(b->B1, Qt::LeftButton, {}, middle(b->B1));
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(lastFlash(b), kYellow);
  const QList<QWidget*> blocks = flashes(b);
  ASSERT_FALSE(blocks.isEmpty());
  // The flash block is 33 pixels wide, 100/3 cut, starting at column 33.
  EXPECT_EQ(blocks.back()->geometry(), QRect(33, 0, 33, 6)) << "along the top, a third of the width";
}

TEST_F(TPXButtonTest, outputWithoutAValidChannelFlashesRedAndSendsNothing) {
  // An empty source, an unfinished or arithmetic formula, two channels and a plain name give no
  // channel to send on.
  for (const char* source : {"", "#5+", "#5+1", "#5 #6", "Taste"}) {
    SCOPED_TRACE(source);
    TPXButton* b = addButton(source);
    QTest::mouseClick(b->B1, Qt::LeftButton, {}, middle(b->B1));
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(lastFlash(b), kRed);
    // Deleted before the next source is tried, so each button is alone on the sheet.
    delete b;
  }
}

TEST_F(TPXButtonTest, faceCaptionFollowsTheFlags) {
  struct Case {
    bool denom, source;
    const char* want;
  };
  // Unlike the gauge's caption, the formula part has no leading space when the name is off.
  constexpr Case kCases[] = {
      {true, true, "Pumpe =#5"}, {true, false, "Pumpe"}, {false, true, "=#5"}, {false, false, ""}};
  TPXButton* b = addButton("#5");
  EXPECT_EQ(b->B1->text(), "") << "the formula rebuilt the caption";
  b->SetDenom("Pumpe");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    b->SetShowDenom(c.denom);
    b->SetShowSource(c.source);
    EXPECT_EQ(b->B1->text(), c.want);
  }
}

TEST_F(TPXButtonTest, newButtonSavesItsDefaults) {
  CreateButton(sheet.get());
  // A new button's font is saved with name "default" and size 0.
  EXPECT_EQ(save(),
            "PXBUTTON\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "showDenom false\r\n"
            "showSource false\r\n"
            "position x=0 y=0\r\n"
            "size x=100 y=50\r\n"
            "doubleNotify false\r\n"
            "font name=\"default\" size=0 color=$20000000\r\n"
            "frameColor $00C0C0C0\r\n"
            "framewidth 6\r\n");
}

TEST_F(TPXButtonTest, sectionRoundTripsEveryValue) {
  expectRoundTrip(
      "PXBUTTON\r\n"
      "denom \"Start\"\r\n"
      "source \"#5\"\r\n"
      "showDenom true\r\n"
      "showSource false\r\n"
      "position x=16 y=24\r\n"
      "size x=100 y=50\r\n"
      "doubleNotify true\r\n"
      "font name=\"Segoe UI\" size=10 color=$00000000 style=bold\r\n"
      "frameColor $00808080\r\n"
      "framewidth 6\r\n");
}

TEST_F(TPXButtonTest, picturesAtDefaultAndChangedSettings) {
  TPXButton* plain = addButton("#13");
  plain->SetDenom("Start");
  plain->SetShowDenom(true);
  SavePicture(plain->grab().toImage(), "button-default");
  TPXButton* b = addButton("#13");
  b->SetTop(60);
  b->SetWidth(160);
  b->SetHeight(70);
  b->SetDenom("Pumpe");
  b->SetShowDenom(true);
  b->SetShowSource(true);
  TPXFont f = b->GetFont();
  f.Size = 14;
  f.Bold = true;
  f.Color = 0x0000C0;
  b->SetFont(f);
  b->SetFrameColor(0x404040);
  b->SetFrameWidth(10);
  QTest::mouseClick(b->B1, Qt::LeftButton, {}, middle(b->B1));
  SavePicture(b->grab().toImage(), "button-changed");
  // The font colour 0x0000C0 shows as (C0, 0, 0): red is in the low byte here as well.
  EXPECT_EQ(b->B1->palette().color(QPalette::ButtonText), QColor(0xC0, 0, 0));
}

}  // namespace

namespace {

// Resident memory of this process, kB.
long residentKb() {
  // Returns the VmRSS value in kB, or −1 when the file cannot be opened or has no such line.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return -1;
}

TEST_F(TPXButtonTest, hugeSendersPaintWithinBoundedMemory) {
  // The style would paint these faces through an image of the whole button:
  // 20 000 x 20 000 pixels are 1.6 GB.
  for (const auto create : {&CreateButton, &CreateStringSend}) {
    const long before = residentKb();
    // A failed memory probe stops the test rather than passing a meaningless comparison.
    ASSERT_GT(before, 0);
    TPXElement* e = create(sheet.get());
    e->SetWidth(20000);
    e->SetHeight(20000);
    // Several rounds of update, repaint and event processing make sure the huge face is really
    // painted.
    for (int i = 0; i < 4; ++i) {
      e->update();
      sheet->repaint();
      QCoreApplication::processEvents();
    }
    // Reads back a corner of the sheet so the paint result is used.
    QImage seen = sheet->grab(QRect(0, 0, 200, 100)).toImage();
    EXPECT_FALSE(seen.isNull());
    // Growth below 40 MB rules out any image of the whole 20 000 by 20 000 face.
    EXPECT_LT(residentKb() - before, 40 * 1024) << "a few MB for one instrument's face at most";
    delete e;
  }
}

}  // namespace
