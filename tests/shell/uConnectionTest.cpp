/*
 * Drives the main window through connecting, disconnecting and failing, with loopback UDP sockets
 * and pseudo-terminals standing in for devices, and checks what the run page, status label,
 * instruments and user settings show afterwards. A global environment sends all settings to a
 * temporary folder before any test runs. TConnectionTest builds the context in start-up order,
 * stubs the file dialogs, switches to a comma decimal sign, places a stream-counting instrument on
 * the run sheet and removes every port. Each test then adds ports with the sheet's buttons, clicks
 * tab 0 and "Verbinden". TReconnectTest adds one serial port whose device path is a symlink that
 * can be removed and made again.
 */
#include "../ports/PortTestUtil.h"
#include "editing/uRunSheet.h"
#include "instruments/uChartPoints.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXTimeChart.h"
#include "ports/uComPort.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "protocol/uConvert.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"
#include "shell/IconButton.h"
#include "../common/ShownText.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

// The user's settings of the program go to a temporary place for the whole
// run, so no test reads or writes the real ones.
class TTemporarySettings : public ::testing::Environment {
 public:
  // Test mode keeps QStandardPaths away from the user's folders. Both formats are redirected
  // because a QSettings object made with either one in user scope must land in the temporary
  // folder.
  void SetUp() override {
    QStandardPaths::setTestModeEnabled(true);
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
      QSettings::setPath(format, QSettings::UserScope, m_dir.path());
  }

 private:
  // Lives as long as the environment, so the folder stays for the whole run; all tests share it.
  QTemporaryDir m_dir;
};
// Registering at namespace scope runs before main calls RUN_ALL_TESTS; gtest owns the environment
// from here on.
[[maybe_unused]] const auto* const kTemporarySettings =
    ::testing::AddGlobalTestEnvironment(new TTemporarySettings);

// An instrument that streams while connected and counts its stream calls.
class TStreamCounter : public TPXElement {
 public:
  // Streams set to true is what makes connecting and disconnecting call StreamStart and
  // StreamStop, so log records their order, for example "start stop ".
  explicit TStreamCounter(QWidget* parent) : TPXElement(parent) { Streams = true; }
  void StreamStart() override { log += "start "; }
  void StreamStop() override { log += "stop "; }
  std::string log;
};

class TConnectionTest : public ::testing::Test {
 protected:
  // Context, then main form, then Init, the order start-up uses. The stubs come after Init: a
  // cancelled dialog, no message box and "Discard" on unsaved changes, so "New" and closing never
  // block on a modal window.
  void SetUp() override {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
    ctx->FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // The expected texts below, such as "12,3" and "2,5 Hz", depend on this comma; TearDown
    // restores the point.
    SetDecimalSeparator(',');
    // Placed on the run sheet so every connect and disconnect in the tests reaches its StreamStart
    // or StreamStop.
    streamer = new TStreamCounter(form->RunSheet->SheetArea());
    TPXPort::DeleteAllPorts();  // the start-up port names a device this machine lacks
  }
  // The context goes first, so its ports are closed before the decimal sign is reset.
  void TearDown() override {
    ctx.reset();
    SetDecimalSeparator('.');
  }

  // The UDP button appends the new port at the back of PortList. Port "0" lets the system pick a
  // free local port, read later through BoundPort(); the client side is the peer socket, so
  // everything the port sends arrives at peer.
  TUDPPort* addLoopbackPort() {
    QTest::mouseClick(form->BitBtnUDP, Qt::LeftButton);
    auto* port = dynamic_cast<TUDPPort*>(TPXPort::PortList().back());
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "127.0.0.1";
    port->ClientPort = std::to_string(peer.port());
    return port;
  }
  // QPoint(30, 12) lies inside a tab button, where a click selects that tab.
  void clickTab(int i) { QTest::mouseClick(form->TabBar->Tabs[i], Qt::LeftButton, {}, QPoint(30, 12)); }
  void connect() { QTest::mouseClick(form->ButtonConnect, Qt::LeftButton); }
  QString status() const { return form->StatusLabel->text(); }
  // The start dashboard's numeric display, which reads channel 5.
  static TPXNumericDisp* display() {
    // Returns the first numeric display among all elements, or nullptr when there is none.
    for (TPXElement* e : ElementList())
      if (auto* d = dynamic_cast<TPXNumericDisp*>(e)) return d;
    return nullptr;
  }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  TStreamCounter* streamer = nullptr;
  // The other end of every loopback port: it feeds messages to the bound port and receives what
  // the program sends.
  LoopbackSocket peer;
};

TEST_F(TConnectionTest, emptyPortListConnectsAndBlinks) {
  clickTab(0);
  connect();
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
  EXPECT_TRUE(ctx->Connected());
  EXPECT_TRUE(form->Alive->isVisible());
  // Green while connected; the disconnected state shows grey 0xC0C0C0.
  EXPECT_EQ(form->ConnectStatus3->BrushColor(), 0x00FF00u);
  const uint32_t before = form->Alive->BrushColor();
  // The Alive dot changes colour only when the refresh pass runs, so a change within 1500 ms shows
  // the pass is started.
  EXPECT_TRUE(WaitFor([&] { return form->Alive->BrushColor() != before; }, 1500)) << "the refresh pass runs";
  connect();  // a second click while connected changes nothing
  EXPECT_EQ(streamer->log, "start ");
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(form->Alive->isVisible());
  EXPECT_EQ(form->ConnectStatus3->BrushColor(), 0xC0C0C0u);
  EXPECT_EQ(streamer->log, "start stop ");
  // A disconnect while already disconnected stops nothing a second time, so the log stays as it
  // was.
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_EQ(streamer->log, "start stop ");
}

// An instrument the refresh pass visits on every tick.
class TPassCounter : public TPXElement {
 public:
  explicit TPassCounter(QWidget* parent) : TPXElement(parent) {
    Displays = true;
    Changed = true;  // and stays so: every pass shows it again
  }
  // Counts every call, so passes tells how many refresh passes ran while connected.
  void UpdateDisplay() override { ++passes; }
  int passes = 0;
};

TEST_F(TConnectionTest, frameRateSetsTheRedrawRateKeepsItInTheUserSettingsAndAliveKeepsItsRhythm) {
  struct Case {
    const char* text;
    int ms;
  };
  // Each interval is 1000 ms divided by the rate, cut to whole ms: 30 Hz gives 33.3, so 33; 60 Hz
  // gives 16.6, so 16; 2,5 Hz gives 400.
  constexpr Case kCases[] = {{"10 Hz", 100}, {"30 Hz", 33}, {"60 Hz", 16}, {"2,5 Hz", 400}};
  EXPECT_EQ(form->ComboBoxFrameRate->currentText(), QStringLiteral("2,5 Hz"));
  EXPECT_EQ(ctx->RefreshInterval(), 400);
  clickTab(0);
  form->PageRun->grab().save(QStringLiteral("/tmp/pultora-run-page.png"));  // for a look by eye
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const int index = form->ComboBoxFrameRate->findText(QString::fromUtf8(c.text));
    ASSERT_GE(index, 0);
    form->ComboBoxFrameRate->setCurrentIndex(index);
    EXPECT_EQ(ctx->RefreshInterval(), c.ms);
    // A second form made from the same context reads the stored choice as a new start would; it is
    // destroyed at the end of each round.
    TMainForm second(*ctx);
    EXPECT_EQ(second.ComboBoxFrameRate->currentText(), QString::fromUtf8(c.text)) << "kept for the next start";
  }

  // 60 Hz, so a 16 ms refresh interval for the counting part below.
  form->ComboBoxFrameRate->setCurrentIndex(form->ComboBoxFrameRate->findText(QStringLiteral("60 Hz")));
  auto* counter = new TPassCounter(form->RunSheet->SheetArea());
  // Called after the counter is placed and before connecting, which the pass count below depends
  // on.
  BuildDependencies();
  clickTab(0);
  connect();
  ASSERT_TRUE(ctx->Connected());
  int toggles = 0;
  uint32_t shown = form->Alive->BrushColor();
  QElapsedTimer clock;
  clock.start();
  // Runs the event loop in 5 ms slices for 1300 ms and counts each colour change of the Alive dot.
  while (clock.elapsed() < 1300) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (form->Alive->BrushColor() != shown) {
      shown = form->Alive->BrushColor();
      ++toggles;
    }
  }
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  // At a 400 ms blink, 1300 ms holds about three changes; one to four allows for timer jitter.
  EXPECT_GE(toggles, 1);
  EXPECT_LE(toggles, 4) << "the dot blinks every 400 ms, not at the redraw rate";
  // One 400 ms blink spans 400 / 16 = 25 passes at 60 Hz, hence at least 25 passes per counted
  // change.
  EXPECT_GE(counter->passes, 25 * toggles) << "the instruments are redrawn at the chosen rate";
  // Puts the combo back because the settings folder, and so the stored rate, is shared by all
  // later tests.
  form->ComboBoxFrameRate->setCurrentIndex(0);
}

TEST_F(TConnectionTest, failingPortMakesTheWholeAttemptFailAndSaysWhy) {
  TUDPPort* good = addLoopbackPort();
  QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);  // COM5: no such device
  clickTab(0);
  connect();
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(ctx->Connected());
  EXPECT_FALSE(good->Connected.load()) << "the port opened first is closed again";
  // The attempt stops the streams once and never starts them, so the log reads only "stop ".
  EXPECT_EQ(streamer->log, "stop ") << "a failed attempt stops the streams without starting them";
  const QString why = QStringLiteral("COM5: Gerät nicht gefunden");
  EXPECT_EQ(form->StatusLabel->toolTip(), why);
  // The serial port was added after the UDP one, so it is the last in the list.
  auto* com = TPXPort::PortList().back();
  EXPECT_EQ(com->PortBox->InfoLabel->toolTip(), why) << "the port's box says it too";
  clickTab(4);
  form->grab().save(QStringLiteral("/tmp/pultora-port-problem.png"));
  clickTab(0);

  // The reason stays until the port connects.
  TPXPort::PortList().pop_back();
  // With the failing port gone, only the loopback port is left, so the next connect succeeds and
  // must clear the tooltip.
  delete com;
  connect();
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
  EXPECT_EQ(form->StatusLabel->toolTip(), QString());
}

TEST_F(TConnectionTest, fullSerialQueueFlashesTheSenderYellow) {
  // The pseudo-terminal's other end is never read, so the port's send queue can only fill.
  PtyPair pty;  // a device that reads nothing
  ASSERT_TRUE(pty.ok());
  QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);
  dynamic_cast<TComPort*>(TPXPort::PortList().back())->Port = pty.path();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  // "#25S", 250 letters and ";" make 255 characters, each send as large as the bound allows, so
  // the queue fills in fewer clicks.
  form->EditSimulateSend->setText(QStringLiteral("#25S") + QString(250, QLatin1Char('a')) + QStringLiteral(";"));
  // Colour of the newest direct child named "AnimBlock" under the send panel; an invalid QColor
  // when there is none.
  auto lastFlash = [&] {
    const QList<QWidget*> blocks =
        form->PanelSendSimu->findChildren<QWidget*>(QStringLiteral("AnimBlock"), Qt::FindDirectChildrenOnly);
    return blocks.isEmpty() ? QColor() : blocks.back()->palette().color(QPalette::Window);
  };
  QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
  // Green (0, 0x80, 0) means the message was taken; yellow below means the queue refused it.
  EXPECT_EQ(lastFlash(), QColor(0, 0x80, 0));
  bool yellow = false;
  // Stops at the first yellow flash or after 2000 sends; the connection must survive the refusals.
  for (int i = 0; i < 2000 && !yellow; ++i) {
    QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
    yellow = lastFlash() == QColor(0xFF, 0xFF, 0);
  }
  EXPECT_TRUE(yellow) << "the line takes nothing: the queue fills and refuses";
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
}

TEST_F(TConnectionTest, liveDataReachesTheDisplayAndManualSendReachesThePeer) {
  TUDPPort* port = addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  // Channel 5 with value 12,3; the display reads channel 5 and shows it in the comma format.
  peer.sendTo(port->BoundPort(), "#5F12,3;");
  auto* display = this->display();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(WaitFor([&] { return Shown(display, "ValueLabel") == QStringLiteral("12,3"); }, 2000))
      << Shown(display, "ValueLabel").toStdString();

  form->EditSimulateSend->setText(QStringLiteral("#25STest;"));
  QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
  EXPECT_EQ(peer.receive(), "#25STest;");
  // SendText returns whether the text went out; here it must reach the peer unchanged.
  EXPECT_TRUE(SendText("#13F1;"));  // the instruments' way out
  EXPECT_EQ(peer.receive(), "#13F1;");

  // Entering the edit mode disconnects; nothing is received any more.
  clickTab(1);
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(port->Connected.load());
  // With no connection SendText refuses, and the peer gets nothing within its short wait.
  EXPECT_FALSE(SendText("#13F0;"));
  EXPECT_EQ(peer.receive(50), "");
}

// "Ausgang" sends a message whole or not at all. The bound is what every
// receiver's framer takes, 255 bytes as sent: 255 characters with a "€" are
// 257 bytes, refused with the reason and a red flash, and nothing reaches
// the peer; 255 ASCII characters arrive whole. No other way out of the
// program sends a longer text either.
TEST_F(TConnectionTest, manualSendRefusesAMessageTooLongToBeReceived) {
  addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  auto lastFlash = [&] {
    const QList<QWidget*> blocks =
        form->PanelSendSimu->findChildren<QWidget*>(QStringLiteral("AnimBlock"), Qt::FindDirectChildrenOnly);
    return blocks.isEmpty() ? QColor() : blocks.back()->palette().color(QPalette::Window);
  };
  // "#25S" (4) + 249 letters + "€" + ";" = 255 characters; "€" takes 3 bytes in UTF-8, so 254 + 3
  // = 257 bytes, 2 over the bound.
  const QString euro = QStringLiteral("#25S") + QString(249, QLatin1Char('a')) + QChar(0x20AC) + u';';
  ASSERT_EQ(euro.size(), 255);
  form->EditSimulateSend->setText(euro);
  QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
  EXPECT_EQ(lastFlash(), QColor(0xFF, 0, 0));
  EXPECT_EQ(peer.receive(200), "") << "nothing, not a cut message";
  const QString why = form->EditSimulateSend->toolTip();
  EXPECT_EQ(why, QString::fromUtf8("Nicht gesendet: zu lang (257 Bytes, höchstens 255; Umlaute und € zählen mehrfach)"));
  EXPECT_EQ(form->EditSimulateSend->text(), euro) << "the field keeps the text to be shortened";
  {
    // A label sized to the reason's width plus 8 pixels, only for the screenshot of the text.
    QLabel shown(why);
    shown.resize(shown.fontMetrics().horizontalAdvance(why) + 8, shown.sizeHint().height());
    shown.grab().save(QStringLiteral("/tmp/pultora-manual-send-refused.png"));
  }

  // 4 + 250 + 1 = 255 ASCII characters, 255 bytes, exactly at the bound, so it is sent whole.
  const QString ascii = QStringLiteral("#25S") + QString(250, QLatin1Char('b')) + u';';
  ASSERT_EQ(ascii.size(), 255);
  form->EditSimulateSend->setText(ascii);
  // Changing the text clears the tooltip, so the old reason never stands beside a new text.
  EXPECT_TRUE(form->EditSimulateSend->toolTip().isEmpty()) << "the reason goes with the text it was for";
  QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
  EXPECT_EQ(lastFlash(), QColor(0, 0x80, 0));
  EXPECT_EQ(peer.receive(), ascii.toStdString());

  // 256 bytes, one over the bound, so the instruments' path must refuse it as well.
  EXPECT_FALSE(SendText(std::string(256, 'c'))) << "the instruments' way out refuses it too";
  EXPECT_TRUE(SendText("#13F1;"));
  EXPECT_EQ(peer.receive(), "#13F1;") << "the refused text never went out";
}

TEST_F(TConnectionTest, unpluggedSerialDeviceEndsTheConnectionByItself) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);
  auto* port = dynamic_cast<TComPort*>(TPXPort::PortList().back());
  port->Port = pty.path();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden")) << form->StatusLabel->toolTip().toStdString();
  pty.write("#5F7;");
  // The decoder writes Channels on the receive thread, so the value is read under DecodeLock.
  ASSERT_TRUE(WaitFor([&] {
    std::scoped_lock lock(ctx->Terminal.DecodeLock);
    return ctx->Terminal.Channels[5].Value == 7.0;
  }));
  // Closing the master end makes the device vanish; the port must notice and disconnect within a
  // second, stopping the stream once.
  pty.closeMaster();
  EXPECT_TRUE(WaitFor([&] { return status() == QStringLiteral("Getrennt"); }, 1000));
  EXPECT_FALSE(port->Connected.load());
  EXPECT_EQ(streamer->log, "start stop ");
  auto* display = this->display();
  // The display keeps the last value it showed before the line was lost.
  EXPECT_EQ(Shown(display, "ValueLabel"), QStringLiteral("7")) << "the last pass shows what came before";
}

TEST_F(TConnectionTest, newAndClosingWhileConnectedEndInACleanState) {
  addLoopbackPort();
  addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  // IconButton1 is "New"; at (14, 14) the click lands inside it. While connected it must
  // disconnect and empty both the port list and the sheet's port boxes.
  QTest::mouseClick(form->IconButton1, Qt::LeftButton, {}, QPoint(14, 14));  // New
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_TRUE(TPXPort::PortList().empty());
  EXPECT_TRUE(form->InterfaceSheet->PortBoxList.empty());

  addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  // Closing the window while connected must leave the context and the remaining port disconnected.
  form->close();
  EXPECT_FALSE(ctx->Connected());
  EXPECT_FALSE(TPXPort::PortList()[0]->Connected.load());
}

TEST_F(TConnectionTest, deletingTheConnectedPortOnTheSheetKeepsTheOthers) {
  TUDPPort* first = addLoopbackPort();
  TUDPPort* second = addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  clickTab(4);
  // Selects the first port's box, then "Entf" deletes just that port; the second must stay
  // connected and keep delivering.
  form->InterfaceSheet->SelectBox(first->PortBox);
  QTest::mouseClick(form->BitBtnEntf, Qt::LeftButton);
  ASSERT_EQ(TPXPort::PortList(), std::vector<TPXPort*>{second});
  EXPECT_TRUE(second->Connected.load());
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
  peer.sendTo(second->BoundPort(), "#5F3;");
  auto* display = this->display();
  EXPECT_TRUE(WaitFor([&] { return Shown(display, "ValueLabel") == QStringLiteral("3"); }, 2000));
}

// The geometry of every control on the run page, the status lines aside.
std::vector<std::pair<QString, QRect>> runPagePlaces(const TMainForm& form) {
  // Each descendant's "name/class" with its geometry, so a before-and-after comparison proves that
  // showing a text moved nothing. The two labels whose text changes are left out; ConnectStatus3
  // is added on its own.
  std::vector<std::pair<QString, QRect>> places;
  for (const QWidget* w : form.PageRun->findChildren<QWidget*>())
    if (w != form.LabelConnectError && w != form.LabelPortFigures)
      places.emplace_back(w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className()),
                          w->geometry());
  places.emplace_back(QStringLiteral("ConnectStatus3"), form.ConnectStatus3->geometry());
  return places;
}

// A failed "Verbinden" says why on the run page itself, in the failure
// colour of the status box, until a connection stands again.
TEST_F(TConnectionTest, failedConnectShowsItsReasonOnTheRunPageUntilTheNextConnect) {
  struct Case {
    const char* what;
    std::function<TPXPort*()> add;
  };
  // Two ways to fail: a serial path with no device behind it, and a UDP address the machine does
  // not own.
  const Case cases[] = {
      {"serial device that does not exist",
       [this] {
         QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);
         auto* port = dynamic_cast<TComPort*>(TPXPort::PortList().back());
         port->Port = "/dev/pultora-gibt-es-nicht";
         return port;
       }},
      {"UDP address that is not this machine's",
       [this] {
         TUDPPort* port = addLoopbackPort();
         port->Ip = "192.0.2.1";  // reserved for documentation, never a local address
         return port;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty port list with one loopback port that can connect.
    TPXPort::DeleteAllPorts();
    TUDPPort* good = addLoopbackPort();
    TPXPort* bad = c.add();
    clickTab(0);
    const auto places = runPagePlaces(*form);
    EXPECT_TRUE(form->grab().save(QStringLiteral("/tmp/pultora-connect-before.png")));
    EXPECT_FALSE(form->LabelConnectError->isVisible());
    connect();
    ASSERT_EQ(status(), QStringLiteral("Getrennt"));
    ASSERT_FALSE(bad->LastConnectError().empty());
    // The label shows only the first line of the port's error.
    const QString reason = QString::fromStdString(bad->LastConnectError()).section(u'\n', 0, 0);
    EXPECT_TRUE(form->LabelConnectError->isVisible());
    EXPECT_EQ(form->LabelConnectError->property("fullText").toString(), reason);
    // The shown text is either the whole reason or a shortened one: chopped(1) drops the last
    // character, the mark of the cut, and what remains must begin the reason.
    EXPECT_TRUE(reason.startsWith(form->LabelConnectError->text().chopped(1)) ||
                form->LabelConnectError->text() == reason)
        << form->LabelConnectError->text().toStdString();
    EXPECT_EQ(form->ConnectStatus3->BrushColor(), TMainForm::kConnectFailureColor);
    EXPECT_EQ(runPagePlaces(*form), places) << "nothing on the page moves";
    EXPECT_TRUE(form->grab().save(QStringLiteral("/tmp/pultora-connect-failed.png")));

    // Still there after a mode change and back; gone once a connection stands.
    clickTab(2);
    clickTab(0);
    EXPECT_TRUE(form->LabelConnectError->isVisible());
    // Without the failing port the loopback port connects, which must hide the reason and turn the
    // box green.
    delete bad;
    connect();
    ASSERT_EQ(status(), QStringLiteral("Verbunden"));
    EXPECT_FALSE(form->LabelConnectError->isVisible());
    EXPECT_EQ(form->ConnectStatus3->BrushColor(), 0x00FF00u);
    QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
    EXPECT_EQ(form->ConnectStatus3->BrushColor(), 0xC0C0C0u);
    EXPECT_TRUE(good != nullptr);
  }
}

// A port whose own problems are shown with the others.
class TTroubledPort : public TUDPPort {
 public:
  // A fixed problem line that must appear in the status tooltip next to the figures of the other
  // ports.
  std::vector<std::string> RunProblems() const override { return {"UDP Test: 3 Nachrichten nicht gesendet"}; }
};

// While connected, the run page shows each port's figures, made from its
// counters at each refresh pass; the status tooltip has them in full.
TEST_F(TConnectionTest, figuresLineShowsThePortsCountersWhileConnected) {
  TUDPPort* port = addLoopbackPort();
  // Built directly instead of through the button, with the same loopback settings, so its problems
  // line can be checked.
  auto* troubled = new TTroubledPort();
  troubled->Ip = "127.0.0.1";
  troubled->Port = "0";
  troubled->ClientIp = "127.0.0.1";
  troubled->ClientPort = std::to_string(peer.port());
  clickTab(0);
  const auto places = runPagePlaces(*form);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  // How the figures line names this port: its address, a space and "/" before the port field.
  const std::string name = "127.0.0.1 /" + port->Port;

  struct Step {
    uint64_t messages, bytes, malformed, notSent, bySystem;
    int64_t afterMs;
    const char* line;
  };
  // What the system dropped shows on the line once there is any.
  const Step steps[] = {
      {100, 2000, 3, 4, 0, 0, nullptr},
      {150, 3000, 3, 4, 0, 500, ": 100 Nachr./s, 2000 B/s, 3 unverstanden"},
      {1150, 33000, 9, 6, 5, 1000, ": 1000 Nachr./s, 30,0 kB/s, 9 unverstanden, 5 vom System verworfen"},
  };
  // Steady-clock milliseconds plus 100 s; each step adds its own gap to this, so each rate covers
  // exactly that gap.
  const int64_t start = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count() +
                        100000;
  int64_t at = start;
  for (const Step& s : steps) {
    port->Counters.Messages = s.messages;
    port->Counters.Bytes = s.bytes;
    port->Counters.Malformed = s.malformed;
    port->Counters.SendDropped = s.notSent;
    port->Counters.SystemDropped = s.bySystem;
    at += s.afterMs;
    ctx->UpdatePortFigures(at);
    if (!s.line) continue;
    SCOPED_TRACE(s.line);
    const QString full = form->LabelPortFigures->property("fullText").toString();
    EXPECT_TRUE(form->LabelPortFigures->isVisible());
    EXPECT_TRUE(full.startsWith(QString::fromStdString(name) + QString::fromUtf8(s.line))) << full.toStdString();
    // The total dropped closes the line: 4 + 0 = 4 in the second step, 6 + 5 = 11 in the third.
    EXPECT_TRUE(full.endsWith(QStringLiteral("; %1 verworfen").arg(s.notSent + s.bySystem))) << full.toStdString();
  }
  // The text ends in "verworfen" exactly when it equals the full text, so any shortening cuts the
  // end and never wraps to a second line.
  EXPECT_EQ(form->LabelPortFigures->text().endsWith(QStringLiteral("verworfen")),
            form->LabelPortFigures->text() == form->LabelPortFigures->property("fullText").toString())
      << "cut to the room it has, never wrapped";
  ctx->ShowRunProblems();
  const QString tip = form->StatusLabel->toolTip();
  EXPECT_TRUE(tip.contains(QString::fromStdString(name) +
                           QStringLiteral(": 1000 Nachr./s, 30,0 kB/s, 9 nicht verstanden, 6 nicht gesendet, "
                                          "5 vom System verworfen")))
      << tip.toStdString();
  // The total 11 is 6 not sent plus 5 by the system; console, terminal and file writer dropped
  // nothing.
  EXPECT_TRUE(tip.contains(QStringLiteral("Verworfen: 11 (Konsole/Terminal 0, Dateischreiber 0, nicht gesendet 6, "
                                          "vom System 5)")))
      << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("UDP Test: 3 Nachrichten nicht gesendet"))) << "the port's own problems";
  EXPECT_EQ(runPagePlaces(*form), places) << "nothing on the page moves";
  EXPECT_TRUE(form->grab().save(QStringLiteral("/tmp/pultora-port-figures.png")));

  // The refresh pass itself keeps them up to date from the counters.
  port->Counters.Malformed = 42;
  EXPECT_TRUE(WaitFor([&] {
    return form->LabelPortFigures->property("fullText").toString().contains(QStringLiteral("42 unverstanden"));
  }));

  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_FALSE(form->LabelPortFigures->isVisible()) << "figures are live only";
  EXPECT_FALSE(form->StatusLabel->toolTip().contains(QStringLiteral("Nachr./s")));
}

// "Speicher für Diagramme" bounds the points of all charts together, the
// running ones at once; it is kept for the next start, a value not
// understood leaves the one in force, and the run page's tooltip tells what
// the charts use of it.
TEST_F(TConnectionTest, chartMemoryBoundsAllChartsAtOnceAndIsKeptInTheUserSettings) {
  constexpr qint64 kMiB = 1024 * 1024;
  TChartBudget& budget = TChartBudget::Shared();
  EXPECT_TRUE(budget.IsDefault());
  // The page is shown again after the program's decimal sign was set.
  clickTab(0);
  clickTab(1);
  // An empty field stands for the default, which the placeholder names in the run page's size
  // format.
  EXPECT_EQ(form->EditChartMemory->text(), QString());
  EXPECT_EQ(form->EditChartMemory->placeholderText(),
            QStringLiteral("Standard: %1").arg(MemorySizeText(TChartBudget::DefaultLimit())));
  // Clears the field, types the text and presses Return, the way a user enters a value.
  auto enter = [this](const QString& text) {
    form->EditChartMemory->clear();
    QTest::keyClicks(form->EditChartMemory, text);
    QTest::keyClick(form->EditChartMemory, Qt::Key_Return);
  };

  // Two charts that recorded a few chunks each, the first one earlier.
  TPXTimeChart* charts[2];
  // Each chart gets five chunks of points, and the first chart is filled first, so its points are
  // the older ones.
  for (TPXTimeChart*& chart : charts) {
    chart = new TPXTimeChart(form->RunSheet->SheetArea());
    for (std::size_t i = 0; i < 5 * TChartPoints::kChunkSize; ++i) chart->PointSource->Append(i * 0.01, 1.0);
  }
  // At 1 MiB both charts together must fit at once; the older chart loses more points, and each
  // keeps at least one chunk.
  enter(QStringLiteral("1 MiB"));
  EXPECT_EQ(budget.Limit(), std::size_t{1} << 20);
  EXPECT_LE(budget.Used(), budget.Limit()) << "held at once";
  EXPECT_GT(charts[0]->PointSource->Dropped(), charts[1]->PointSource->Dropped()) << "the older points went first";
  for (TPXTimeChart* chart : charts) EXPECT_GE(chart->PointSource->Count(), TChartPoints::kChunkSize);

  struct Case {
    const char* typed;
    const char* shown;
    qint64 mib;  // 0: the default
  };
  // "1,5 g" is 1.5 × 1024 = 1536 MiB, shown as "1,5 GiB"; a bare "2048" counts as MiB; " 512 mb "
  // is trimmed. "viel" and "-3 GiB" are not understood and leave 512 MiB in force; "0.3 MiB" ends
  // as 1 MiB; "0" and "" bring back the default and store 0.
  const Case kCases[] = {{"1,5 g", "1,5 GiB", 1536}, {"2048", "2 GiB", 2048},   {" 512 mb ", "512 MiB", 512},
                         {"viel", "512 MiB", 512},   {"-3 GiB", "512 MiB", 512}, {"0.3 MiB", "1 MiB", 1},
                         {"0", "", 0},               {"", "", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    enter(QString::fromUtf8(c.typed));
    EXPECT_EQ(form->EditChartMemory->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(budget.IsDefault(), c.mib == 0);
    EXPECT_EQ(budget.Limit(), c.mib == 0 ? TChartBudget::DefaultLimit() : static_cast<std::size_t>(c.mib * kMiB));
    // The stored value is in MiB under "display/chartMemoryMiB", 0 when the default is in force.
    EXPECT_EQ(QSettings(QStringLiteral("Pultora"), QStringLiteral("Pultora"))
                  .value(QStringLiteral("display/chartMemoryMiB"))
                  .toLongLong(),
              c.mib);
    TMainForm second(*ctx);
    EXPECT_EQ(second.EditChartMemory->text(), QString::fromUtf8(c.shown)) << "kept for the next start";
  }
  // Skipped when the machine's memory size is unknown (0); otherwise a huge entry is capped at
  // that size.
  const qint64 physicalMiB = static_cast<qint64>(TChartBudget::PhysicalMemory() / kMiB);
  if (physicalMiB > 0) {
    enter(QStringLiteral("100000 GiB"));
    EXPECT_EQ(budget.Limit(), static_cast<std::size_t>(physicalMiB * kMiB)) << "no more than the machine has";
  }

  enter(QStringLiteral("1 MiB"));
  EXPECT_TRUE(form->PageEdit->grab().save(QStringLiteral("/tmp/pultora-chart-memory.png")));
  clickTab(0);
  connect();
  ASSERT_TRUE(ctx->Connected());
  // Called directly so the chart line exists without waiting for a refresh pass.
  ctx->UpdatePortFigures(0);
  ctx->ShowRunProblems();
  const QString line = QStringLiteral("Diagramme: %1 von 1 MiB").arg(MemorySizeText(budget.Used()));
  EXPECT_TRUE(ctx->PortFigures().contains(line)) << ctx->PortFigures().join(u'|').toStdString();
  EXPECT_TRUE(form->StatusLabel->toolTip().contains(line)) << form->StatusLabel->toolTip().toStdString();
  EXPECT_TRUE(form->LabelPortFigures->toolTip().contains(line)) << "the figures line's tooltip too";
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  // An empty entry restores the default; the budget is shared by the whole program, so later tests
  // depend on this.
  enter(QString());
  EXPECT_TRUE(budget.IsDefault());
}

// Sizes as the run page tells them, in the program's decimal sign.
TEST_F(TConnectionTest, memorySizesReadAsTheRunPageTellsThem) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::pair<std::size_t, const char*> kCases[] = {
      {0, "0 MiB"}, {512 * kMiB, "512 MiB"}, {1023 * kMiB, "1023 MiB"}, {1024 * kMiB, "1,0 GiB"},
      {1229 * kMiB, "1,2 GiB"}, {6 * 1024 * kMiB, "6,0 GiB"}};
  // Below 1024 MiB sizes are whole MiB; from there on GiB with one decimal: 1229 MiB / 1024 =
  // 1.2002, shown as "1,2 GiB".
  for (const auto& [bytes, text] : kCases) EXPECT_EQ(MemorySizeText(bytes), QString::fromUtf8(text)) << text;
}

// A serial device at a fixed name that can be unplugged and plugged in
// again: a link to the current pseudo-terminal.
class TPluggableDevice {
 public:
  // The link sits at a fixed path inside its own temporary folder, so the port's name never
  // changes while the device behind it does.
  TPluggableDevice() : m_link(std::string(m_dir.path().toStdString()) + "/ttyPult") { plugIn(); }
  const std::string& path() const { return m_link; }
  bool ok() const { return m_pty && m_pty->ok(); }
  // The link is removed before the pseudo-terminal closes, so the path is gone as soon as the
  // device is.
  void unplug() {
    std::filesystem::remove(m_link);
    m_pty.reset();
  }
  void plugIn() {
    // Each plug-in makes a fresh pseudo-terminal and links the fixed path to it.
    m_pty = std::make_unique<PtyPair>();
    std::filesystem::create_symlink(m_pty->path(), m_link);
  }

 private:
  QTemporaryDir m_dir;
  std::string m_link;
  std::unique_ptr<PtyPair> m_pty;
};

class TReconnectTest : public TConnectionTest {
 protected:
  void SetUp() override {
    TConnectionTest::SetUp();
    // The serial port is set to the link's path before any test connects it.
    ASSERT_TRUE(device.ok());
    QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);
    port = dynamic_cast<TComPort*>(TPXPort::PortList().back());
    port->Port = device.path();
    clickTab(0);
  }
  void TearDown() override {
    // Turned off first so no reconnect runs while the context is torn down, and the stored setting
    // is off for later tests.
    form->CheckBoxAutoReconnect->setChecked(false);
    TConnectionTest::TearDown();
  }
  // Connects, then unplugs the device while connected.
  void loseTheDevice() {
    connect();
    ASSERT_EQ(status(), QStringLiteral("Verbunden")) << form->StatusLabel->toolTip().toStdString();
    device.unplug();
    // Waits up to a second for the port to notice the lost device by itself.
    ASSERT_TRUE(WaitFor([&] { return !ctx->Connected(); }, 1000));
  }

  TPluggableDevice device;
  TComPort* port = nullptr;
};

// A device lost while connected shows its reason at once, without hovering.
TEST_F(TReconnectTest, lostDeviceShowsItsReasonOnTheRunPage) {
  loseTheDevice();
  EXPECT_TRUE(WaitFor([&] { return form->LabelConnectError->isVisible(); }, 1000));
  EXPECT_EQ(form->LabelConnectError->property("fullText").toString(),
            QString::fromStdString(port->LastConnectError()).section(u'\n', 0, 0));
  // The reason names the port's device path at its start.
  EXPECT_TRUE(form->LabelConnectError->property("fullText").toString().startsWith(QString::fromStdString(port->Port)));
  EXPECT_EQ(form->ConnectStatus3->BrushColor(), TMainForm::kConnectFailureColor);
  EXPECT_TRUE(form->grab().save(QStringLiteral("/tmp/pultora-device-lost.png")));
}

TEST_F(TReconnectTest, autoReconnectIsOffByDefaultAndKeptInTheUserSettings) {
  EXPECT_EQ(form->CheckBoxAutoReconnect->text(), QStringLiteral("Automatisch neu verbinden"));
  EXPECT_FALSE(form->CheckBoxAutoReconnect->isChecked());
  form->CheckBoxAutoReconnect->setChecked(true);
  // The checkbox writes "connection/autoReconnect" as soon as it changes.
  const QSettings stored(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  EXPECT_TRUE(stored.value(QStringLiteral("connection/autoReconnect")).toBool());
  TMainForm second(*ctx);
  EXPECT_TRUE(second.CheckBoxAutoReconnect->isChecked());
}

TEST_F(TReconnectTest, lostDeviceIsWaitedForAndConnectedAgain) {
  form->CheckBoxAutoReconnect->setChecked(true);
  loseTheDevice();
  // With auto-reconnect on, the status tells that it waits for the device instead of plain
  // "Getrennt".
  EXPECT_EQ(status(), QStringLiteral("Getrennt – warte auf Gerät"));
  const QString why =
      QString::fromStdString(device.path()) + QStringLiteral(": Verbindung verloren – Gerät nicht mehr vorhanden");
  EXPECT_TRUE(form->StatusLabel->toolTip().startsWith(why)) << form->StatusLabel->toolTip().toStdString();
  form->grab().save(QStringLiteral("/tmp/pultora-waiting-for-device.png"));

  device.plugIn();
  // Once the device is back, the waiting loop connects again within 3 s and clears both tooltips.
  ASSERT_TRUE(WaitFor([&] { return status() == QStringLiteral("Verbunden"); }, 3000));
  EXPECT_TRUE(port->Connected.load());
  EXPECT_EQ(form->StatusLabel->toolTip(), QString());
  EXPECT_EQ(port->PortBox->InfoLabel->toolTip(), QString());
  // Failed attempts while waiting stop the stream again but never start it, so the log gains a
  // single "start" only on success.
  EXPECT_EQ(streamer->log, "start stop start ") << "failed attempts while waiting stop streams only";
}

TEST_F(TReconnectTest, withoutAutoReconnectOrAfterTheUserEndsTheWaitItStaysDisconnected) {
  enum class End { Off, Disconnect, ModeChange };
  // Three ways to end up disconnected: auto-reconnect off, a "Trennen" click while waiting, or a
  // mode change while waiting.
  for (const End end : {End::Off, End::Disconnect, End::ModeChange}) {
    SCOPED_TRACE(static_cast<int>(end));
    form->CheckBoxAutoReconnect->setChecked(end != End::Off);
    clickTab(0);
    loseTheDevice();
    if (end == End::Disconnect) QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
    if (end == End::ModeChange) clickTab(3);
    EXPECT_EQ(status(), QStringLiteral("Getrennt"));
    EXPECT_TRUE(form->StatusLabel->toolTip().contains(QStringLiteral("Verbindung verloren")));
    device.plugIn();
    // 1.3 s is time for a reconnect attempt had the wait still run; the state must stay
    // disconnected.
    QTest::qWait(1300);
    EXPECT_EQ(status(), QStringLiteral("Getrennt"));
    EXPECT_FALSE(ctx->Connected());
  }
}

}  // namespace
