#include "../ports/PortTestUtil.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXNumericDisp.h"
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

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// An instrument that streams while connected and counts its stream calls.
class TStreamCounter : public TPXElement {
 public:
  explicit TStreamCounter(QWidget* parent) : TPXElement(parent) { Streams = true; }
  void StreamStart() override { log += "start "; }
  void StreamStop() override { log += "stop "; }
  std::string log;
};

class TConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    SetDecimalSeparator(',');
    streamer = new TStreamCounter(form->RunSheet->SheetArea());
    TPXPort::DeleteAllPorts();  // the start-up port names a device this machine lacks
  }
  void TearDown() override {
    ctx.reset();
    SetDecimalSeparator('.');
  }

  TUDPPort* addLoopbackPort() {
    QTest::mouseClick(form->BitBtnUDP, Qt::LeftButton);
    auto* port = dynamic_cast<TUDPPort*>(TPXPort::PortList().back());
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "127.0.0.1";
    port->ClientPort = std::to_string(peer.port());
    return port;
  }
  void clickTab(int i) { QTest::mouseClick(form->TabBar->Tabs[i], Qt::LeftButton, {}, QPoint(30, 12)); }
  void connect() { QTest::mouseClick(form->ButtonConnect, Qt::LeftButton); }
  QString status() const { return form->StatusLabel->text(); }
  // The start dashboard's numeric display, which reads channel 5.
  static TPXNumericDisp* display() {
    for (TPXElement* e : ElementList())
      if (auto* d = dynamic_cast<TPXNumericDisp*>(e)) return d;
    return nullptr;
  }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  TStreamCounter* streamer = nullptr;
  LoopbackSocket peer;
};

TEST_F(TConnectionTest, emptyPortListConnectsAndBlinks) {
  clickTab(0);
  connect();
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
  EXPECT_TRUE(ctx->Connected());
  EXPECT_TRUE(form->Alive->isVisible());
  EXPECT_EQ(form->ConnectStatus3->BrushColor(), 0x00FF00u);
  const uint32_t before = form->Alive->BrushColor();
  EXPECT_TRUE(WaitFor([&] { return form->Alive->BrushColor() != before; }, 1500)) << "the refresh pass runs";
  connect();  // a second click while connected changes nothing
  EXPECT_EQ(streamer->log, "start ");
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(form->Alive->isVisible());
  EXPECT_EQ(form->ConnectStatus3->BrushColor(), 0xC0C0C0u);
  EXPECT_EQ(streamer->log, "start stop ");
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_EQ(streamer->log, "start stop ");
}

TEST_F(TConnectionTest, failingPortMakesTheWholeAttemptFailAndSaysWhy) {
  TUDPPort* good = addLoopbackPort();
  QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);  // COM5: no such device
  clickTab(0);
  connect();
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(ctx->Connected());
  EXPECT_FALSE(good->Connected.load()) << "the port opened first is closed again";
  EXPECT_EQ(streamer->log, "stop ") << "a failed attempt stops the streams without starting them";
  EXPECT_TRUE(form->StatusLabel->toolTip().contains(QStringLiteral("COM5"))) << form->StatusLabel->toolTip().toStdString();
}

TEST_F(TConnectionTest, liveDataReachesTheDisplayAndManualSendReachesThePeer) {
  TUDPPort* port = addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  peer.sendTo(port->BoundPort(), "#5F12,3;");
  auto* display = this->display();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(WaitFor([&] { return display->ValueLabel->text() == QStringLiteral("12,3"); }, 2000))
      << display->ValueLabel->text().toStdString();

  form->EditSimulateSend->setText(QStringLiteral("#25STest;"));
  QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
  EXPECT_EQ(peer.receive(), "#25STest;");
  SendText("#13F1;");  // the instruments' way out
  EXPECT_EQ(peer.receive(), "#13F1;");

  // Entering the edit mode disconnects; nothing is received any more.
  clickTab(1);
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(port->Connected.load());
  SendText("#13F0;");
  EXPECT_EQ(peer.receive(50), "");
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
  ASSERT_TRUE(WaitFor([&] {
    std::scoped_lock lock(ctx->Terminal.DecodeLock);
    return ctx->Terminal.Channels[5].Value == 7.0;
  }));
  pty.closeMaster();
  EXPECT_TRUE(WaitFor([&] { return status() == QStringLiteral("Getrennt"); }, 1000));
  EXPECT_FALSE(port->Connected.load());
  EXPECT_EQ(streamer->log, "start stop ");
  auto* display = this->display();
  EXPECT_EQ(display->ValueLabel->text(), QStringLiteral("7")) << "the last pass shows what came before";
}

TEST_F(TConnectionTest, newAndClosingWhileConnectedEndInACleanState) {
  addLoopbackPort();
  addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
  QTest::mouseClick(form->IconButton1, Qt::LeftButton, {}, QPoint(14, 14));  // New
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_TRUE(TPXPort::PortList().empty());
  EXPECT_TRUE(form->InterfaceSheet->PortBoxList.empty());

  addLoopbackPort();
  clickTab(0);
  connect();
  ASSERT_EQ(status(), QStringLiteral("Verbunden"));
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
  form->InterfaceSheet->SelectBox(first->PortBox);
  QTest::mouseClick(form->BitBtnEntf, Qt::LeftButton);
  ASSERT_EQ(TPXPort::PortList(), std::vector<TPXPort*>{second});
  EXPECT_TRUE(second->Connected.load());
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
  peer.sendTo(second->BoundPort(), "#5F3;");
  auto* display = this->display();
  EXPECT_TRUE(WaitFor([&] { return display->ValueLabel->text() == QStringLiteral("3"); }, 2000));
}

}  // namespace
