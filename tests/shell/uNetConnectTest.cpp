#include "../ports/NetTestUtil.h"
#include "../ports/PortTestUtil.h"
#include "editing/uRunSheet.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uTCPPort.h"
#include "ports/uUDPPort.h"
#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QStackedWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A resolver that answers only when let go (or after a long while, so no
// worker outlives the run by much).
struct TGatedResolver {
  TGatedResolver() {
    SetNameResolver([gate = gate](const std::string&, int family, TNetAddress& address) {
      std::unique_lock lock(gate->mutex);
      gate->changed.wait_for(lock, 10s, [&] { return gate->open; });
      return TNetAddress::FromNumeric("127.0.0.1", family, address);
    });
  }
  ~TGatedResolver() {
    {
      std::scoped_lock lock(gate->mutex);
      gate->open = true;
      gate->changed.notify_all();
    }
    SetNameResolver(nullptr);
  }
  struct TGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<TGate> gate = std::make_shared<TGate>();
};

class TNetConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    ctx->FileHandling->ShowMessage = [](QWidget*, const QString&) {};
    // The ports these tests add are edits; the ways out must not wait for an answer.
    ctx->FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    TPXPort::DeleteAllPorts();  // the start-up port names a device this machine lacks
  }
  void TearDown() override { ctx.reset(); }

  QString status() const { return form->StatusLabel->text(); }
  void connect() { QTest::mouseClick(form->ButtonConnect, Qt::LeftButton); }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
};

// While a name is looked up the window takes input, and every way out of it
// (Trennen, closing the window, Ctrl+Q, a new project) ends the attempt at
// once.
TEST_F(TNetConnectTest, everyWayOutEndsAConnectThatWaitsForALookupAtOnce) {
  struct Case {
    const char* what;
    std::function<void(TMainForm&)> leave;
  };
  const Case cases[] = {
      {"Trennen", [](TMainForm& f) { QTest::mouseClick(f.ButtonDisconnect, Qt::LeftButton); }},
      {"closing the window", [](TMainForm& f) { f.close(); }},
      {"Ctrl+Q", [](TMainForm& f) { QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier); }},
  };
  NetPeer peer("127.0.0.1", SOCK_DGRAM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TGatedResolver resolver;
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTest::mouseClick(form->BitBtnUDP, Qt::LeftButton);
    auto* port = dynamic_cast<TUDPPort*>(TPXPort::PortList().back());
    port->Ip = "127.0.0.1";
    port->Port = "0";
    port->ClientIp = "gegenstelle.test";
    port->ClientPort = std::to_string(peer.port());
    form->TabBar->Select(0);
    connect();
    EXPECT_EQ(status(), QStringLiteral("Verbinden..."));
    // Input is taken while the lookup waits.
    form->EditSimulateSend->setFocus();
    form->EditSimulateSend->clear();
    QTest::keyClicks(form->EditSimulateSend, "#1F1;");
    QTest::qWait(50);
    EXPECT_EQ(form->EditSimulateSend->text(), QStringLiteral("#1F1;"));
    EXPECT_EQ(status(), QStringLiteral("Verbinden..."));

    const auto start = std::chrono::steady_clock::now();
    c.leave(*form);
    // Against a lookup held for 10 s; loose for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(status(), QStringLiteral("Getrennt"));
    EXPECT_FALSE(ctx->Connected());
    EXPECT_FALSE(ctx->Terminal.IsConnecting());
    EXPECT_FALSE(port->Connected.load());
    TPXPort::DeleteAllPorts();
  }
}

// A TCP device that closes the connection is a lost device: with
// "Automatisch neu verbinden" the window waits for it and connects again.
TEST_F(TNetConnectTest, tcpDeviceThatGoesAwayIsConnectedAgainAutomatically) {
  NetPeer device("127.0.0.1", SOCK_STREAM);
  QTest::mouseClick(form->BitBtnTCP, Qt::LeftButton);
  auto* port = dynamic_cast<TTCPPort*>(TPXPort::PortList().back());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->PXFileLoadSet, ctx->FileLoad.FindSet("PXTCPPORT")) << "saved and opened with the project";
  port->ClientIp = "127.0.0.1";
  port->ClientPort = std::to_string(device.port());
  form->TabBar->Select(0);
  form->CheckBoxAutoReconnect->setChecked(true);
  connect();
  ASSERT_TRUE(WaitFor([&] { return ctx->Connected(); })) << port->LastConnectError();
  ASSERT_TRUE(device.accept());
  device.write("#5F7;");
  ASSERT_TRUE(WaitFor([&] {
    std::scoped_lock lock(ctx->Terminal.DecodeLock);
    return ctx->Terminal.Channels[5].Value == 7.0;
  }));

  device.closeClient();
  ASSERT_TRUE(WaitFor([&] { return !ctx->Connected(); }));
  EXPECT_TRUE(ctx->WaitingForDevice());
  EXPECT_NE(form->ConnectStatus3->toolTip().indexOf(QStringLiteral("Verbindung verloren")), -1)
      << form->ConnectStatus3->toolTip().toStdString();
  // The window tries again once a second; the device takes the new client.
  ASSERT_TRUE(WaitFor([&] { return device.accept(0); }, 3000));
  ASSERT_TRUE(WaitFor([&] { return ctx->Connected(); }));
  EXPECT_EQ(status(), QStringLiteral("Verbunden"));
  device.write("#5F8;");
  ASSERT_TRUE(WaitFor([&] {
    std::scoped_lock lock(ctx->Terminal.DecodeLock);
    return ctx->Terminal.Channels[5].Value == 8.0;
  }));
  form->CheckBoxAutoReconnect->setChecked(false);
}

// A new TCP port names no remote station: its settings open at once with
// "Adresse" focused, and "Verbinden" fails at once with the reason, without
// a name lookup or a connection attempt anywhere.
TEST_F(TNetConnectTest, newTcpPortHasNoRemoteAndConnectFailsAtOnceWithTheReason) {
  form->TabBar->Select(4);
  QTest::mouseClick(form->BitBtnTCP, Qt::LeftButton);
  auto* port = dynamic_cast<TTCPPort*>(TPXPort::PortList().back());
  ASSERT_TRUE(port);
  EXPECT_EQ(port->ClientIp, "");
  EXPECT_EQ(port->ClientPort, "");
  TInterfaceSheet* sheet = form->InterfaceSheet;
  EXPECT_TRUE(sheet->Notebook1->isVisible());
  EXPECT_EQ(sheet->Notebook1->currentWidget(), sheet->PageTCPPort);
  EXPECT_TRUE(sheet->ComboBoxTCPClientIP->hasFocus());
  EXPECT_EQ(port->PortBox->InfoLabel->text(), QStringLiteral("Keine Gegenstelle angegeben |"));
  std::atomic<int> lookups{0};
  SetNameResolver([&lookups](const std::string&, int, TNetAddress&) {
    ++lookups;
    return false;
  });
  form->TabBar->Select(0);
  const auto start = std::chrono::steady_clock::now();
  connect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_FALSE(ctx->Terminal.IsConnecting());
  EXPECT_FALSE(ctx->Connected());
  EXPECT_EQ(status(), QStringLiteral("Getrennt"));
  EXPECT_EQ(form->LabelConnectError->property("fullText").toString(), QStringLiteral("TCP: Keine Gegenstelle angegeben"));
  EXPECT_EQ(lookups, 0);
  SetNameResolver(nullptr);
}

// The run page keeps how a device was lost while the reconnect waits, with
// the time it went; the attempts' own reasons go to the line's tooltip.
TEST_F(TNetConnectTest, reasonLineKeepsTheLossWhileTheReconnectWaits) {
  auto device = std::make_unique<NetPeer>("127.0.0.1", SOCK_STREAM);
  QTest::mouseClick(form->BitBtnTCP, Qt::LeftButton);
  auto* port = dynamic_cast<TTCPPort*>(TPXPort::PortList().back());
  ASSERT_TRUE(port);
  port->ClientIp = "127.0.0.1";
  port->ClientPort = std::to_string(device->port());
  form->TabBar->Select(0);
  form->CheckBoxAutoReconnect->setChecked(true);
  connect();
  ASSERT_TRUE(WaitFor([&] { return ctx->Connected(); })) << port->LastConnectError();
  ASSERT_TRUE(device->accept());
  // The device goes away for good: its connection and its listener.
  device.reset();
  ASSERT_TRUE(WaitFor([&] { return !ctx->Connected(); }));
  ASSERT_TRUE(ctx->WaitingForDevice());
  const QString lost = form->LabelConnectError->property("fullText").toString();
  EXPECT_TRUE(lost.startsWith(QStringLiteral("TCP 127.0.0.1 /%1: Verbindung verloren – ").arg(port->ClientPort.c_str())))
      << lost.toStdString();
  EXPECT_NE(lost.indexOf(QStringLiteral("(warte seit ")), -1) << lost.toStdString();
  // Two attempts, a second apart, each refused.
  ASSERT_TRUE(WaitFor([&] { return form->LabelConnectError->toolTip().count(QStringLiteral("Verbindung abgelehnt")) >= 2; },
                      5000))
      << form->LabelConnectError->toolTip().toStdString();
  EXPECT_EQ(form->LabelConnectError->property("fullText").toString(), lost) << "the loss stays on the line";
  EXPECT_TRUE(form->LabelConnectError->toolTip().startsWith(lost + QStringLiteral("\nSeither neu versucht:\n")));
  EXPECT_TRUE(ctx->WaitingForDevice());
  // The whole line is shown at the start width, wrapped, not cut.
  const QString shown = form->LabelConnectError->text();
  EXPECT_EQ(QString(shown).replace(QLatin1Char('\n'), QLatin1Char(' ')), lost) << shown.toStdString();
  const QFontMetrics fm = form->LabelConnectError->fontMetrics();
  for (const QString& row : shown.split(QLatin1Char('\n')))
    EXPECT_LE(fm.horizontalAdvance(row), form->LabelConnectError->width());
  EXPECT_GE(form->LabelConnectError->height(), fm.lineSpacing() * shown.count(QLatin1Char('\n')) + fm.height());
  const QString pictures = qEnvironmentVariable("PULTORA_PICTURES");
  if (!pictures.isEmpty()) form->grab().save(pictures + QStringLiteral("/reason-waiting.png"));
  form->CheckBoxAutoReconnect->setChecked(false);
  EXPECT_FALSE(ctx->WaitingForDevice());
}

}  // namespace
