/*
 * Drives the main window as a user would, through a fixture that builds the whole application
 * context around it. SetUp replaces the file dialogs with lambdas that record messages and
 * questions. It also sets the decimal separator to a comma, so "#5F12,3;" decodes as 12.3 and
 * shows as "12,3". The tests cover the start dashboard, the tab modes, manual receive and send
 * with their coloured flash blocks, the add and delete buttons, the property panel, the shortcuts
 * and the settings kept per user. Helpers click tabs and pictures, find numeric displays by
 * stacking order and read the newest flash block's colour.
 */
#include "editing/uEditMode.h"
#include "editing/uRunSheet.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "protocol/uConvert.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uPropertyRows.h"
#include "project/uFileHandling.h"
#include "shell/IconButton.h"
#include "shell/uAbout.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"
#include "shell/uTabBar.h"
#include "ports/uInterfaceSheet.h"
#include "../common/ShownText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>

#include <memory>

namespace {

// Time in milliseconds to wait for a flash block to disappear.
constexpr int kWaitLimitMs = 3000;

class TMainFormTest : public ::testing::Test {
 protected:
  // The main form is built and placed in the context before Init runs on that context. The About
  // window is created afterwards.
  void SetUp() override {
    ctx = std::make_unique<TAppContext>();
    ctx->MainForm = std::make_unique<TMainForm>(*ctx);
    Init(*ctx, 0);
    ctx->FormAbout = std::make_unique<TFormAbout>();
    // No modal dialog may wait for a user here: the project commands are
    // driven with answers of their own in the project tests.
    ctx->FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
    // Recorded, so a test can check the exact text of a failure report.
    ctx->FileHandling->ShowMessage = [this](QWidget*, const QString& text) { messages.push_back(text); };
    // Each question is recorded and answered with saveAnswer, which is Discard unless a test
    // changes it.
    ctx->FileHandling->AskSaveChanges = [this](QWidget*, const QString& text) {
      questions.push_back(text);
      return saveAnswer;
    };
    form = ctx->MainForm.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    // Restored to '.' in TearDown, after the context and its window are gone.
    SetDecimalSeparator(',');
  }

  void TearDown() override {
    ctx.reset();
    SetDecimalSeparator('.');
    // The check box's wish outlives the window; the next test starts without it.
    SetCompileStateWanted(false);
  }

  // Tab indices: 0 run, 1 edit, 2 console, 3 terminal, 4 interface. The click lands at (30, 12)
  // inside the tab's widget.
  void ClickTab(int i) { QTest::mouseClick(form->TabBar->Tabs[i], Qt::LeftButton, {}, QPoint(30, 12)); }
  // A click 20 pixels into the instrument's picture, on the editing layer.
  void clickPicture(const TPXElement* e, Qt::KeyboardModifiers mods) {
    // The click goes to the edit panel, not to the instrument, at the editing frame's position
    // moved by (20, 20). This needs the instrument to have an editing frame.
    ASSERT_NE(e->EditComp, nullptr);
    QTest::mouseClick(form->RunSheet->EditPanel(), Qt::LeftButton, mods, e->EditComp->pos() + QPoint(20, 20));
  }

  // The i-th numeric display in stacking order.
  TPXNumericDisp* Display(std::size_t i = 0) {
    // i is counted down only on numeric displays, because the && stops at a failed cast. For i =
    // 1, the first display sees 1 and leaves 0, and the second display sees 0 and is returned.
    for (TPXElement* e : ElementList())
      if (auto* d = dynamic_cast<TPXNumericDisp*>(e); d && i-- == 0) return d;
    return nullptr;
  }

  static QList<QWidget*> Blocks(QWidget* strip) {
    // Flash blocks are the panel's direct children named "AnimBlock".
    return strip->findChildren<QWidget*>(QStringLiteral("AnimBlock"), Qt::FindDirectChildrenOnly);
  }

  static QColor BlockColour(QWidget* strip) {
    const QList<QWidget*> blocks = Blocks(strip);
    // The newest block gives the colour. With no block the result is an invalid QColor, which
    // equals no colour a test expects.
    return blocks.isEmpty() ? QColor() : blocks.back()->palette().color(QPalette::Window);
  }

  void ReceiveByEnter(const QString& text) {
    // Enter in the field decodes the text, as the button beside it does.
    form->EditSimulateRecv->setText(text);
    form->EditSimulateRecv->setFocus();
    QTest::keyClick(form->EditSimulateRecv, Qt::Key_Return);
  }

  std::unique_ptr<TAppContext> ctx;
  TMainForm* form = nullptr;
  std::vector<QString> messages;
  std::vector<QString> questions;
  // The answer given to every save-changes question in these tests.
  TSaveChangesAnswer saveAnswer = TSaveChangesAnswer::Discard;
};

TEST_F(TMainFormTest, startsInEditModeWithTheDefaultDashboard) {
  EXPECT_EQ(form->TabBar->Selected, 1);
  EXPECT_EQ(form->Notebook1->currentWidget(), form->PageEdit);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));
  EXPECT_EQ(form->size(), QSize(954, 463));
  struct Expect {
    int kind;
    QRect bounds;
    const char* source;
  };
  // Kinds 8, 1, 2, 5 and 6 are the button, gauge, numeric display, remote label and text sender.
  // Later tests index ElementList() by this order.
  const Expect kDashboard[] = {
      {8, {50, 110, 100, 80}, "#13"}, {1, {50, 50, 100, 40}, "#5"}, {2, {50, 0, 200, 50}, "#5"},
      {5, {200, 50, 200, 40}, "#7"},  {6, {270, 5, 130, 40}, "#9"},
  };
  ASSERT_EQ(ElementList().size(), std::size(kDashboard));
  for (std::size_t i = 0; i < std::size(kDashboard); ++i) {
    SCOPED_TRACE(i);
    TPXElement* e = ElementList()[i];
    EXPECT_EQ(e->KindNumber, kDashboard[i].kind);
    EXPECT_EQ(e->geometry(), kDashboard[i].bounds);
    EXPECT_EQ(e->Source, kDashboard[i].source);
    EXPECT_EQ(e->parentWidget(), form->RunSheet->SheetArea());
    EXPECT_NE(e->EditComp, nullptr);
    EXPECT_NE(e->PXFileLoadSet, nullptr);
  }
  // Element 1 is the gauge, fed by "#5".
  auto* gauge = dynamic_cast<TPXAnalogDisp*>(ElementList()[1]);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->Gauge->Value, 30);
  EXPECT_EQ(gauge->GetSpacing(), 3);
  EXPECT_EQ(gauge->GetSubspacing(), 2);
  EXPECT_EQ(gauge->GetThickness(), 3);
  TPXNumericDisp* display = Display();
  ASSERT_NE(display, nullptr);
  ASSERT_NE(form->RunSheet->EditPanel(), nullptr);
  EXPECT_TRUE(form->RunSheet->EditPanel()->EditModeActive());
  // Edit mode gives the sheet the edit colour. Run mode switches it to kRunColour.
  EXPECT_EQ(form->RunSheet->SheetColour(), TRunSheet::kEditColour);
  EXPECT_TRUE(form->RunSheet->isVisible());
  EXPECT_FALSE(form->ConsoleSheet->isVisible());
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Getrennt"));
  EXPECT_FALSE(form->Alive->isVisible());
  EXPECT_FALSE(form->PanelProperties->isVisible());
  EXPECT_FALSE(ctx->RefreshTimer.isActive());
  EXPECT_EQ(form->EditSimulateRecv->text(), QStringLiteral("#1F10;"));
  EXPECT_EQ(form->EditSimulateSend->text(), QStringLiteral("#25STest;"));
}

TEST_F(TMainFormTest, tabBarStretchesWithTheWindow) {
  // The tab bar starts at x 120 and leaves 255 pixels of the width to the other controls: 954 -
  // 255 = 699.
  EXPECT_EQ(form->TabBar->geometry(), QRect(120, 0, 954 - 255, 30));
  form->resize(1200, 500);
  EXPECT_EQ(form->TabBar->width(), 1200 - 255);
  // The About icon stays at the right edge after a resize: 1200 - 29 = 1171.
  EXPECT_EQ(form->IconButton5->geometry(), QRect(1200 - 29, 0, 29, 29));
  // bottom() is y + height - 1, so 499 means Panel1 reaches the window's last row.
  EXPECT_EQ(form->Panel1->geometry().bottom(), 499);
}

TEST_F(TMainFormTest, modesShowTheirPagesAndSheets) {
  struct Case {
    int tab;
    QWidget* page;
    QWidget* sheet;
  };
  // The edit tab comes last, so going back from another mode must show the run sheet again. The
  // run and edit modes share that sheet.
  const Case cases[] = {{0, form->PageRun, form->RunSheet},         {2, form->PageConsole, form->ConsoleSheet},
                        {3, form->PageTerm, form->TerminalSheet},   {4, form->PageInterface, form->InterfaceSheet},
                        {1, form->PageEdit, form->RunSheet}};
  QWidget* sheets[] = {form->RunSheet, form->InterfaceSheet, form->TerminalSheet, form->ConsoleSheet};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    ClickTab(c.tab);
    EXPECT_EQ(form->TabBar->Selected, c.tab);
    EXPECT_EQ(form->Notebook1->currentWidget(), c.page);
    // Exactly one of the four sheets is visible in each mode.
    for (QWidget* s : sheets) EXPECT_EQ(s->isVisible(), s == c.sheet) << s->objectName().toStdString();
  }
}

TEST_F(TMainFormTest, runModeLeavesTheEditLayerAndColoursTheSheet) {
  ClickTab(0);
  EXPECT_FALSE(form->RunSheet->EditPanel()->EditModeActive());
  EXPECT_EQ(form->RunSheet->SheetColour(), TRunSheet::kRunColour);
  // Only three of the five start instruments are displays: the button and the text sender are not.
  EXPECT_EQ(DisplayList().size(), 3u) << "gauge, numeric display and remote label";
  for (TPXElement* e : ElementList()) EXPECT_TRUE(e->SourceValid) << e->ClassTag;
}

TEST_F(TMainFormTest, manualReceiveReachesTheGaugeAndTheRemoteLabel) {
  ClickTab(0);
  // The gauge listens to channel 5 and the remote label to channel 7.
  ReceiveByEnter(QStringLiteral("#5F75;"));
  auto* gauge = dynamic_cast<TPXAnalogDisp*>(ElementList()[1]);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->Gauge->Value, 75);
  ReceiveByEnter(QStringLiteral("#7SEins;"));
  auto* label = dynamic_cast<TPXRemoteLabel*>(ElementList()[3]);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(Shown(label, "ValueLabel"), QStringLiteral("Eins"));
  QTest::mouseClick(form->ButtonValReset, Qt::LeftButton);
  EXPECT_EQ(gauge->Gauge->Value, 0);
  // Resetting the values zeroes the gauge, and the remote label shows "leer" again.
  EXPECT_EQ(Shown(label, "ValueLabel"), QStringLiteral("leer"));
}

TEST_F(TMainFormTest, sendersFlashYellowWhileDisconnected) {
  ClickTab(0);
  auto* button = dynamic_cast<TPXButton*>(ElementList()[0]);
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button->B1, Qt::LeftButton);
  // While disconnected, sending flashes yellow, (255, 255, 0).
  EXPECT_EQ(BlockColour(button), QColor(255, 255, 0));
  auto* sender = dynamic_cast<TPXStringSend*>(ElementList()[4]);
  ASSERT_NE(sender, nullptr);
  QTest::mouseClick(sender->SendButton, Qt::LeftButton);
  EXPECT_EQ(BlockColour(sender), QColor(255, 255, 0));
}

TEST_F(TMainFormTest, manualReceiveOnReadChannelShowsValueAndFlashesGreen) {
  ClickTab(0);
  ReceiveByEnter(QStringLiteral("#5F12,3;"));
  EXPECT_EQ(Shown(Display(), "ValueLabel"), QStringLiteral("12,3"));
  // With ',' as the separator, "12,3" is stored as 12.3.
  EXPECT_EQ(ctx->Terminal.Channels[5].Value, 12.3);
  // Green, (0, 128, 0), means some instrument reads the channel. The field keeps its text, and the
  // block disappears within kWaitLimitMs.
  EXPECT_EQ(BlockColour(form->PanelRecvSimu), QColor(0, 128, 0));
  EXPECT_EQ(form->EditSimulateRecv->text(), QStringLiteral("#5F12,3;"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Blocks(form->PanelRecvSimu).isEmpty(); }, kWaitLimitMs));
}

TEST_F(TMainFormTest, manualReceiveOnUnreadChannelFlashesRed) {
  ClickTab(0);
  // No start instrument reads channel 1, since their sources are #13, #5, #5, #7 and #9. The value
  // is still stored, but the flash is red and the display keeps "0".
  ReceiveByEnter(QStringLiteral("#1F10;"));
  EXPECT_EQ(ctx->Terminal.Channels[1].Value, 10.0);
  EXPECT_EQ(BlockColour(form->PanelRecvSimu), QColor(255, 0, 0));
  EXPECT_EQ(Shown(Display(), "ValueLabel"), QStringLiteral("0"));
}

TEST_F(TMainFormTest, manualReceiveButtonDecodesLikeEnter) {
  ClickTab(0);
  form->EditSimulateRecv->setText(QStringLiteral("#5F7;"));
  QTest::mouseClick(form->BitBtnRecvSimu, Qt::LeftButton);
  EXPECT_EQ(Shown(Display(), "ValueLabel"), QStringLiteral("7"));
  EXPECT_EQ(BlockColour(form->PanelRecvSimu), QColor(0, 128, 0));
}

TEST_F(TMainFormTest, overlongManualReceiveIsCutAndNotForwarded) {
  ClickTab(0);
  // 255 characters of message are decoded; the end of this one is lost, so
  // what remains is no valid message and nothing changes.
  ReceiveByEnter(QStringLiteral("#5F") + QString(300, QLatin1Char('1')) + QStringLiteral(";"));
  EXPECT_EQ(BlockColour(form->PanelRecvSimu), QColor(255, 0, 0));
  EXPECT_EQ(ctx->Terminal.Channels[5].Value, 0.0);
}

TEST_F(TMainFormTest, manualMessageKeepsWholeCharacters) {
  EXPECT_EQ(ManualMessage(QString(300, QLatin1Char('a'))).size(), 255u);
  // "#5S" plus 260 characters of two bytes each is 523 bytes. Cut at whole characters it becomes 3
  // + 2 * 126 = 255 bytes, an odd count.
  const std::string cut = ManualMessage(QStringLiteral("#5S") + QString(260, QChar(0x00E4)));
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 2, 1u);  // "#5S" and whole two-byte characters
  EXPECT_EQ(ManualMessage(QStringLiteral("#5F1;")), "#5F1;");
}

TEST_F(TMainFormTest, manualSendWhileDisconnectedFlashesYellow) {
  ClickTab(0);
  form->EditSimulateSend->setFocus();
  // Key_Enter, the keypad key, sends as Return does. Nothing flashes on the receive panel.
  QTest::keyClick(form->EditSimulateSend, Qt::Key_Enter);
  EXPECT_EQ(BlockColour(form->PanelSendSimu), QColor(255, 255, 0));
  EXPECT_TRUE(Blocks(form->PanelRecvSimu).isEmpty());
  QTest::mouseClick(form->BitBtnSendSimu, Qt::LeftButton);
  // A second send adds a second block next to the first one.
  EXPECT_EQ(Blocks(form->PanelSendSimu).size(), 2);
}

TEST_F(TMainFormTest, valueResetShowsZeroButKeepsTheChannel) {
  ClickTab(0);
  ReceiveByEnter(QStringLiteral("#5F12,3;"));
  QTest::mouseClick(form->ButtonValReset, Qt::LeftButton);
  EXPECT_EQ(Shown(Display(), "ValueLabel"), QStringLiteral("0"));
  // The reset changes only what is shown: the channel still holds 12.3.
  EXPECT_EQ(ctx->Terminal.Channels[5].Value, 12.3);
}

TEST_F(TMainFormTest, compileStateColoursFramesInRunModeOnly) {
  TPXNumericDisp* display = Display();
  form->CheckBoxCompileState->setChecked(true);
  // The edit mode never shows the compile state.
  EXPECT_EQ(display->FramePenColor(), display->FrameColor);
  ClickTab(0);
  EXPECT_EQ(display->FramePenColor(), TPXElement::kCompileOk);
  form->CheckBoxCompileState->setChecked(false);
  EXPECT_EQ(display->FramePenColor(), display->FrameColor);
  form->CheckBoxCompileState->setChecked(true);
  EXPECT_EQ(display->FramePenColor(), TPXElement::kCompileOk);
  ClickTab(1);
  EXPECT_EQ(display->FramePenColor(), display->FrameColor);
  // "#5+" makes the source fail to compile, and the error colour appears on the next switch to run
  // mode.
  display->SetSource("#5+");
  ClickTab(0);
  EXPECT_EQ(display->FramePenColor(), TPXElement::kCompileError);
}

TEST_F(TMainFormTest, addButtonsCreateTheirKindAtTheOrigin) {
  struct Add {
    QPushButton* button;
    int kind;
  };
  const Add kAdds[] = {{form->ButtonAddGraph, 1},      {form->ButtonAddDigital, 2}, {form->ButtonAddRemoteLabel, 5},
                       {form->ButtonAddStringSend, 6}, {form->ButtonAddButton, 8},  {form->ButtonAddLed, 9}};
  // Starts at 5. The start dashboard has one editing frame per instrument, so the two counts stay
  // equal after each add.
  std::size_t count = ElementList().size();
  for (const Add& a : kAdds) {
    SCOPED_TRACE(a.kind);
    QTest::mouseClick(a.button, Qt::LeftButton);
    ASSERT_EQ(ElementList().size(), ++count);
    TPXElement* added = ElementList().back();
    EXPECT_EQ(added->KindNumber, a.kind);
    EXPECT_EQ(added->pos(), QPoint(0, 0));
    EXPECT_EQ(added->parentWidget(), form->RunSheet->SheetArea());
    ASSERT_NE(added->EditComp, nullptr);
    EXPECT_EQ(form->RunSheet->EditPanel()->EditComponentsList().size(), count);
  }
}

TEST_F(TMainFormTest, deleteRemovesTheMarkedInstruments) {
  TEditPanel* panel = form->RunSheet->EditPanel();
  // With nothing marked, Delete removes nothing.
  QTest::mouseClick(form->ButtonDelete, Qt::LeftButton);
  EXPECT_EQ(ElementList().size(), 5u);
  panel->MarkComp(Display()->EditComp);
  QTest::mouseClick(form->ButtonDelete, Qt::LeftButton);
  EXPECT_EQ(ElementList().size(), 4u);
  EXPECT_EQ(Display(), nullptr);
}

TEST_F(TMainFormTest, chartButtonsAddChartsAtTheOrigin) {
  const std::size_t start = ElementList().size();
  const std::size_t marks = form->RunSheet->EditPanel()->EditComponentsList().size();
  QTest::mouseClick(form->ButtonAddTimeChart, Qt::LeftButton);
  ASSERT_EQ(ElementList().size(), start + 1);
  TPXElement* chart = ElementList()[start];
  EXPECT_EQ(chart->KindNumber, 3);
  EXPECT_EQ(chart->pos(), QPoint(0, 0));
  // A new time chart is 300 by 200 at the origin.
  EXPECT_EQ(chart->size(), QSize(300, 200));
  EXPECT_NE(chart->EditComp, nullptr);

  QTest::mouseClick(form->ButtonAddMultiTimeChart, Qt::LeftButton);
  // One click adds four elements: the chart and three curve instruments. The curves are children
  // with no editing frame of their own, so the number of marks grows by only 2 for the two charts.
  ASSERT_EQ(ElementList().size(), start + 5) << "the four-curve chart and its three curve instruments";
  TPXElement* multi = ElementList()[start + 1];
  EXPECT_EQ(multi->KindNumber, 4);
  EXPECT_EQ(multi->pos(), QPoint(0, 0));
  for (std::size_t i = start + 2; i < start + 5; ++i) {
    EXPECT_TRUE(ElementList()[i]->IsChild);
    EXPECT_EQ(ElementList()[i]->EditComp, nullptr);
  }
  EXPECT_EQ(form->RunSheet->EditPanel()->EditComponentsList().size(), marks + 2);

  form->RunSheet->EditPanel()->MarkComp(multi->EditComp);
  QTest::mouseClick(form->ButtonDelete, Qt::LeftButton);
  // Deleting the marked multi-chart removes its three curves too, which leaves only the time chart
  // added earlier.
  EXPECT_EQ(ElementList().size(), start + 1) << "the curve instruments go with their chart";
}

TEST_F(TMainFormTest, connectFailsQuietlyWithoutTheStartPortsDevice) {
  EXPECT_EQ(ElementList().size(), 5u);
  ClickTab(0);
  // The start dashboard's serial port names a device that is not present. The connect fails, the
  // instruments stay, and the status reads "Getrennt" again.
  QTest::mouseClick(form->ButtonConnect, Qt::LeftButton);
  QTest::mouseClick(form->ButtonDisconnect, Qt::LeftButton);
  EXPECT_EQ(ElementList().size(), 5u);
  EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Getrennt"));
}

TEST_F(TMainFormTest, addFileRecCreatesARecorderSeenOnlyInEditMode) {
  const std::size_t start = ElementList().size();
  QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
  ASSERT_EQ(ElementList().size(), start + 1);
  auto* rec = dynamic_cast<TPXFileRec*>(ElementList()[start]);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->pos(), QPoint(0, 0));
  EXPECT_EQ(rec->parentWidget(), form->RunSheet->SheetArea());
  ASSERT_NE(rec->EditComp, nullptr);
  EXPECT_TRUE(rec->isVisible());
  rec->SetTop(60);
  QApplication::processEvents();
  form->RunSheet->grab().toImage().save(QStringLiteral("/tmp/pultora-filerec-main-edit.png"));
  ClickTab(0);
  // A file recorder is hidden in run mode unless the compile-state view is on. In edit mode it is
  // always shown.
  EXPECT_FALSE(rec->isVisible());
  form->CheckBoxCompileState->setChecked(true);
  EXPECT_TRUE(rec->isVisible()) << "the compile-state view shows it";
  form->CheckBoxCompileState->setChecked(false);
  EXPECT_FALSE(rec->isVisible());
  ClickTab(1);
  EXPECT_TRUE(rec->isVisible());

  // Marked as already created, so the test can see the reset clear the mark.
  rec->FileCreated = true;
  ClickTab(0);
  QTest::mouseClick(form->ButtonValReset, Qt::LeftButton);
  EXPECT_FALSE(rec->FileCreated) << "\"Werte löschen\" makes the next connection overwrite the file";
}

TEST_F(TMainFormTest, aboutButtonShowsTheAboutWindow) {
  QTest::mouseClick(form->IconButton5, Qt::LeftButton, {}, QPoint(10, 10));
  TFormAbout* about = ctx->FormAbout.get();
  ASSERT_TRUE(about->isVisible());
  // Not modal, so the main window stays usable while the About window is open.
  EXPECT_FALSE(about->isModal());
  EXPECT_EQ(about->windowTitle(), QStringLiteral("Über Pultora"));
  EXPECT_EQ(about->size(), QSize(700, 437));
  EXPECT_EQ(about->Label1->text(), QStringLiteral("Pultora V0.36 (Vorversion)"));
  EXPECT_TRUE(about->Label1->font().bold());
  EXPECT_TRUE(about->Memo1->isReadOnly());
  EXPECT_TRUE(about->Memo1->toPlainText().startsWith(QStringLiteral("Version: V0.36\nDatum: 12.03.2016\n")));
  QTest::mouseClick(about->Button1, Qt::LeftButton);
  EXPECT_FALSE(about->isVisible());
}

TEST_F(TMainFormTest, refreshPassBlinksAlive) {
  // Each pass flips the Alive box between white, 0xFFFFFF, and black, 0.
  ctx->RefreshPass();
  const uint32_t first = form->Alive->BrushColor();
  ctx->RefreshPass();
  const uint32_t second = form->Alive->BrushColor();
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == 0xFFFFFFu && second == 0u) || (first == 0u && second == 0xFFFFFFu));
  // After two passes the first colour was white exactly when BlinkState is false.
  EXPECT_EQ(first == 0xFFFFFFu, !ctx->BlinkState);
}

TEST_F(TMainFormTest, everyNamedControlExistsWithItsCaption) {
  struct Case {
    const char* name;
    const char* caption;  // nullptr: no caption to check
  };
  // A name must match exactly one widget. A null caption only checks that the widget exists.
  const Case cases[] = {
      {"IconButton1", nullptr},
      {"IconButton2", nullptr},
      {"IconButton3", nullptr},
      {"IconButton4", nullptr},
      {"IconButton5", nullptr},
      {"TabBar", nullptr},
      {"ConnectStatus3", nullptr},
      {"StatusLabel", "Getrennt"},
      {"Alive", nullptr},
      {"Notebook1", nullptr},
      {"PageRun", nullptr},
      {"PageEdit", nullptr},
      {"PageConsole", nullptr},
      {"PageTerm", nullptr},
      {"PageInterface", nullptr},
      {"ButtonConnect", "Verbinden"},
      {"ButtonDisconnect", "Trennen"},
      {"ButtonValReset", "Werte löschen"},
      {"EditSimulateRecv", "#1F10;"},
      {"BitBtnRecvSimu", nullptr},
      {"PanelRecvSimu", nullptr},
      {"EditSimulateSend", "#25STest;"},
      {"BitBtnSendSimu", nullptr},
      {"PanelSendSimu", nullptr},
      {"CheckBoxCompileState", "Kompilierstatus"},
      {"ButtonDelete", "Entfernen"},
      {"ButtonAddGraph", "+ Analoganzeige"},
      {"ButtonAddDigital", "+ Digitalanzeige"},
      {"ButtonAddTimeChart", "+ Zeitdiagramm"},
      {"ButtonAddMultiTimeChart", "+ Mehrfachzeitdia"},
      {"ButtonAddRemoteLabel", "+ Fernanzeige"},
      {"ButtonAddStringSend", "+ Zeichenausgabe"},
      {"ButtonAddButton", "+ Taster"},
      {"ButtonAddLed", "+ Leuchtdiode"},
      {"ButtonAddFileRec", "+ Dateischreiber"},
      {"StatusFrame1", nullptr},
      {"CheckBox2", "Konsole aktiv"},
      {"ButtonClear1", "Anzeige Löschen"},
      {"StatusFrame", nullptr},
      {"CheckBox1", "Terminal aktiv"},
      {"ButtonClear", "Anzeige Löschen"},
      {"BitBtnEntf", "Entfernen"},
      {"BitBtnCom", "Serielle"},
      {"BitBtnUDP", "UDP-Verbindung"},
      {"Panel1", nullptr},
      {"RunSheet", nullptr},
      {"InterfaceSheet", nullptr},
      {"TerminalSheet", nullptr},
      {"ConsoleSheet", nullptr},
      {"PanelProperties", nullptr},
      {"PropertyForm", nullptr},
  };
  // The run sheet, the two views and the property form each have their own.
  EXPECT_EQ(form->findChildren<QWidget*>(QStringLiteral("ScrollBox1")),
            (QList<QWidget*>{form->RunSheet->ScrollBox1, form->TerminalSheet->findChild<QWidget*>("ScrollBox1"),
                             form->ConsoleSheet->findChild<QWidget*>("ScrollBox1"),
                             form->PropertyForm->ScrollBox1}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<QWidget*> found = form->findChildren<QWidget*>(QString::fromLatin1(c.name));
    // The interface sheet has a page control of the same name.
    found.removeIf([this](QWidget* w) { return w != form->InterfaceSheet && form->InterfaceSheet->isAncestorOf(w); });
    // ASSERT ends only the current pass of the loop, the failure is recorded, and SCOPED_TRACE
    // names the control.
    ASSERT_EQ(found.size(), 1);
    if (!c.caption) continue;
    const QString want = QString::fromUtf8(c.caption);
    QWidget* w = found.front();
    // The caption comes from the text of a button, line edit or label. Any other widget type fails
    // the check.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      EXPECT_EQ(b->text(), want);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(e->text(), want);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      EXPECT_EQ(l->text(), want);
    } else {
      ADD_FAILURE() << "no caption to compare";
    }
  }
  // Both "Verbinden" and "Trennen" stand on three pages.
  int connects = 0;
  int disconnects = 0;
  for (QPushButton* b : form->findChildren<QPushButton*>()) {
    connects += b->text() == QStringLiteral("Verbinden");
    disconnects += b->text() == QStringLiteral("Trennen");
  }
  // Three pages each carry a connect and a disconnect button.
  EXPECT_EQ(connects, 3);
  EXPECT_EQ(disconnects, 3);
}

TEST_F(TMainFormTest, helpMemosCarryTheirTextsAndCannotBeEdited) {
  struct Case {
    QPlainTextEdit* memo;
    QStringList lines;
  };
  const Case cases[] = {
      {form->MemoConsoleHelp,
       {QStringLiteral("Wenn aktiviert, zeigt die Konsole alle Werte und Zeichenketten an, die "),
        QStringLiteral("über Kanal 0 eingehen. Kanal 0 ist reserviert für die Konsole."),
        QStringLiteral("Zeilenumbrüche werden mit \"\\n\" erzeugt."),
        QStringLiteral("Bsp: \"#0F12,3;\" (=\"12,3\") oder \"#0SEins\\n;\" (=\"Eins\" mit Umbruch)")}},
      {form->MemoTermHelp,
       {QStringLiteral("Wenn aktiviert, zeigt das Terminal alle eingehenden Zeichen jener "),
        QStringLiteral("Schnittstelle an, welche in der Schnittstellenliste an erster Stelle steht."),
        QStringLiteral("Gültige Befehle werden im rechten Fenster aufgelistet."),
        QStringLiteral("Das 'x' zeigt an, dass der Befehl an ein Instrument weitergeleitet wurde.")}},
      {form->MemoInterfaceHelp,
       {QStringLiteral("Es können mehrere Schnittstellen eingerichtet werden. Diese müssen "),
        QStringLiteral("allerdings auch verfügbar sein, sonst wird keine der Verbindungen "),
        QStringLiteral("aufgebaut.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo->objectName().toStdString());
    // The memo text split at '\n' must match the listed lines exactly, trailing spaces included.
    EXPECT_EQ(c.memo->toPlainText().split(QLatin1Char('\n')), c.lines);
    EXPECT_TRUE(c.memo->isReadOnly());
    // Read-only and also disabled, so the help text cannot be selected or edited.
    EXPECT_FALSE(c.memo->isEnabled());
  }
}

TEST_F(TMainFormTest, manualCommandPicturesFitTheButtons) {
  for (QPushButton* b : {form->BitBtnRecvSimu, form->BitBtnSendSimu}) {
    SCOPED_TRACE(b->objectName().toStdString());
    // The icon is square, 4 pixels narrower than its button.
    const int side = b->width() - 4;
    EXPECT_EQ(b->iconSize(), QSize(side, side));
    const QImage picture = b->icon().pixmap(side, side).toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);  // the light grey ground is keyed out
  }
}

// A plain click on one picture marks it and opens the property panel for it.
TEST_F(TMainFormTest, releaseOnASingleMarkedPictureOpensThePanelAndAChangeReachesTheDisplay) {
  TPXNumericDisp* display = Display();
  const int fullWidth = form->Panel1->width();
  clickPicture(display, {});
  ASSERT_TRUE(form->PanelProperties->isVisible());
  EXPECT_EQ(form->PanelProperties->geometry(),
            QRect(form->width() - TMainForm::kPropertyWidth, form->Panel1->y(), TMainForm::kPropertyWidth,
                  form->Panel1->height()));
  EXPECT_EQ(form->Panel1->width(), fullWidth - TMainForm::kPropertyWidth) << "the sheet gives the panel room";
  TPropertyEditorRegistry& registry = form->PropertyForm->Registry();
  EXPECT_EQ(registry.BoundElement, display);
  // One listing per instrument kind, looked up by kind number, bound to the clicked display.
  TEEListing* listing = registry.ListingAt(display->KindNumber);
  ASSERT_NE(listing, nullptr);
  EXPECT_TRUE(listing->Box->isVisible());
  EXPECT_EQ(listing->Box->geometry(), QRect(QPoint(0, 0), form->PanelProperties->size()));
  QCoreApplication::processEvents();
  // Processing events lets the scroll area lay out its rows before the scroll bar is checked.
  EXPECT_TRUE(listing->Box->verticalScrollBar()->isVisible()) << "the rows are taller than the panel";

  // Row 2 of the numeric display's listing is the name row, with an edit field and a check box.
  auto* name = dynamic_cast<TEEEZeichenUAuswahl*>(listing->Rows[2]);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Edit->text(), QString());
  name->Edit->setFocus();
  name->Edit->selectAll();
  QTest::keyClicks(name->Edit, QStringLiteral("Kessel"));
  QTest::keyClick(name->Edit, Qt::Key_Return);
  EXPECT_EQ(display->Denom, "Kessel");
  // The click lands 5 pixels in, at half height, which is on the box and not on its caption.
  QTest::mouseClick(name->CheckBox, Qt::LeftButton, {}, QPoint(5, name->CheckBox->height() / 2));
  EXPECT_TRUE(display->ShowName);
  // The name label shows the name followed by '='.
  EXPECT_EQ(Shown(display, "NameLabel"), QStringLiteral("Kessel="));

  form->grab().save(QStringLiteral("/tmp/pultora-panel.png"));
}

TEST_F(TMainFormTest, modeSwitchCommitsATypedValueAndHidesThePanel) {
  TPXNumericDisp* display = Display();
  const int fullWidth = form->Panel1->width();
  clickPicture(display, {});
  TEEListing* listing = form->PropertyForm->Registry().ListingAt(display->KindNumber);
  ASSERT_NE(listing, nullptr);
  // Row 4 is the unit row.
  auto* unit = dynamic_cast<TEEEZeichenUAuswahl*>(listing->Rows[4]);
  ASSERT_NE(unit, nullptr);
  unit->Edit->setFocus();
  QTest::keyClicks(unit->Edit, QStringLiteral("bar"));
  ClickTab(0);
  // Switching the mode commits text that was typed but not confirmed, hides the panel and gives
  // Panel1 back its full width.
  EXPECT_EQ(display->Unit, "bar") << "typed, not yet confirmed, and still written";
  EXPECT_FALSE(form->PanelProperties->isVisible());
  EXPECT_EQ(form->Panel1->width(), fullWidth);
}

TEST_F(TMainFormTest, panelShowsBothWhenTwoPicturesAreMarked) {
  QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  TPXNumericDisp* second = Display(1);
  // The second display is added at the origin and is moved down to y 200, so its picture no longer
  // overlaps the first one's.
  second->SetTop(200);
  clickPicture(Display(), {});
  ASSERT_TRUE(form->PanelProperties->isVisible());
  // Ctrl adds to the marking instead of replacing it, and the panel stays open for both.
  clickPicture(second, Qt::ControlModifier);
  EXPECT_EQ(form->RunSheet->EditPanel()->QtyMarked(), 2);
  EXPECT_TRUE(form->PanelProperties->isVisible());
  const std::vector<TPXElement*> bound = form->PropertyForm->Registry().BoundAll();
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0], Display());
  // BoundAll lists the bound instruments in stacking order.
  EXPECT_EQ(bound[1], second);
}

}  // namespace

namespace {

TEST_F(TMainFormTest, smallestWindowKeepsEveryTabButtonAndTheStatusBoxVisible) {
  form->resize(200, 100);
  // The window clamps to its minimum size instead of shrinking to 200 by 100.
  EXPECT_EQ(form->width(), TMainForm::kMinimumWidth);
  EXPECT_EQ(form->height(), TMainForm::kMinimumHeight);
  const QRect status = form->ConnectStatus3->geometry();
  for (QWidget* tab : form->TabBar->Tabs) {
    const QRect r(form->TabBar->mapTo(form, tab->geometry().topLeft()), tab->size());
    // Every tab ends left of the connection status box.
    EXPECT_LE(r.right(), status.left()) << tab->objectName().toStdString();
  }
  for (QPushButton* b : form->PageEdit->findChildren<QPushButton*>())
    EXPECT_LE(b->geometry().right(), form->width()) << b->objectName().toStdString();
}

TEST_F(TMainFormTest, fileNamedAtStartOpensLikeOpenAndReportsABadOne) {
  const std::vector<TPXElement*> before = ElementList();
  ctx->FileHandling->OpenFile(QStringLiteral("/nonexistent/project.pult"));
  ASSERT_EQ(messages.size(), 1u);
  // The message gives the failure, then the path and the reason on a second line.
  EXPECT_EQ(messages[0], QStringLiteral("Fehler beim Öffnen der Datei.\n/nonexistent/project.pult: Die Datei existiert nicht."));
  // A failed open leaves the start dashboard in place, sets no project name and stays on the edit
  // tab.
  EXPECT_EQ(ElementList(), before) << "the start-up dashboard stays";
  EXPECT_TRUE(ctx->FileHandling->ProjectFileName().empty());
  EXPECT_EQ(form->TabBar->Selected, 1);
}

// The keys act as the tool bar's buttons do, and the title names the file.
TEST_F(TMainFormTest, shortcutsRunTheCommandsAndTheTitleNamesTheFile) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString name = tmp.path() + QStringLiteral("/Anlage.pult");
  std::vector<QString> asked;
  // Every dialog records its title and picks the same file.
  ctx->FileHandling->RunDialog = [&](QWidget*, const TFileDialogSettings& settings, QString& chosen) {
    asked.push_back(settings.Title);
    chosen = name;
    return true;
  };
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  auto press = [this](int key, Qt::KeyboardModifiers mods) {
    // Keys go to the focused widget when there is one, as a real key press would, so the shortcuts
    // are reached through the focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form;
    QTest::keyClick(target, static_cast<Qt::Key>(key), mods);
  };
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));

  press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(asked, std::vector<QString>{QStringLiteral("Speichern unter")});
  ASSERT_TRUE(QFile::exists(name));
  // Saving under a name puts the file name in front of the program name in the title.
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Anlage.pult – Pultora"));

  press(Qt::Key_N, Qt::ControlModifier);
  // A new project has no instruments and a plain title. The project was just saved, so nothing is
  // asked.
  EXPECT_TRUE(ElementList().empty());
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Pultora"));

  press(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], QString::fromUtf8("Öffnen"));
  // Opening reads back the five instruments saved above.
  EXPECT_EQ(ElementList().size(), 5u);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Anlage.pult – Pultora"));

  // A name typed into the property panel is committed before Ctrl+S saves.
  TPXNumericDisp* d = Display();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->EditComp, nullptr);
  QTest::mouseClick(form->RunSheet->EditPanel(), Qt::LeftButton, {}, d->EditComp->geometry().center());
  ASSERT_TRUE(form->PanelProperties->isVisible());
  TEEListing* listing = form->PropertyForm->Registry().ListingAt(TPXNumericDisp::kKindNumber);
  ASSERT_NE(listing, nullptr);
  auto* nameRow = dynamic_cast<TEEEZeichenUAuswahl*>(listing->Rows.at(2));
  ASSERT_NE(nameRow, nullptr);
  QTest::mouseClick(nameRow->Edit, Qt::LeftButton);
  nameRow->Edit->selectAll();
  QTest::keyClicks(nameRow->Edit, QStringLiteral("Druck"));
  press(Qt::Key_S, Qt::ControlModifier);
  // Ctrl+S on a named project writes to the same file with no dialog, so there is still only the
  // second title in the list.
  EXPECT_EQ(asked.size(), 2u) << "a named project is saved without asking";
  EXPECT_EQ(d->Denom, "Druck");
  QFile saved(name);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The typed but unconfirmed name reaches both the instrument and the saved file.
  EXPECT_TRUE(saved.readAll().contains("denom \"Druck\""));

  // The manual fields keep their own keys: typing and Enter still decode.
  ClickTab(0);
  form->EditSimulateRecv->setFocus();
  form->EditSimulateRecv->selectAll();
  QTest::keyClicks(form->EditSimulateRecv, QStringLiteral("#5F12,5;"));
  // Return in the manual field still decodes. Ctrl+N, Ctrl+O and Ctrl+S do not swallow it.
  press(Qt::Key_Return, {});
  EXPECT_EQ(form->EditSimulateRecv->text(), QStringLiteral("#5F12,5;"));
  EXPECT_EQ(Shown(d, "ValueLabel"), QStringLiteral("12,5"));

  // F1 opens the About window, as the About icon does.
  press(Qt::Key_F1, {});
  EXPECT_TRUE(ctx->FormAbout->isVisible());
  ctx->FormAbout->hide();
  EXPECT_TRUE(form->grab().save(QStringLiteral("/tmp/pultora-main-window.png")));

  QSignalSpy closed(form, &TMainForm::Closed);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  press(Qt::Key_Q, Qt::ControlModifier);
  // Ctrl+Q closes the window and emits Closed exactly once.
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(form->isVisible());
}

}  // namespace

namespace {
// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    // Returns false, so every paint event still reaches the widget after it is counted.
    return false;
  }
};
}  // namespace

// Opening a project shows the sheet again in one piece; later changes must
// still reach the screen.
TEST_F(TMainFormTest, theWindowKeepsRepaintingAfterAProjectWasOpened) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString name = tmp.path() + QStringLiteral("/Anlage.pult");
  ctx->FileHandling->RunDialog = [&](QWidget*, const TFileDialogSettings&, QString& chosen) {
    chosen = name;
    return true;
  };
  // The dashboard is saved first so that there is a file to open again.
  ctx->FileHandling->SaveAs();
  ctx->FileHandling->OpenFile(name);
  ASSERT_EQ(ElementList().size(), 5u);
  // A short wait lets the reopened sheet finish painting before counting starts.
  QTest::qWait(50);

  // The status box is on screen in every mode.
  TPaintCounter counter;
  ASSERT_TRUE(form->StatusLabel->isVisible());
  form->StatusLabel->installEventFilter(&counter);
  for (int i = 0; i < 3; ++i) {
    form->StatusLabel->setText(QString::number(i));
    // Each change is given 30 ms to be painted.
    QTest::qWait(30);
  }
  EXPECT_GT(counter.Count, 0) << "a changed label is painted again";
  form->StatusLabel->removeEventFilter(&counter);
}

// "Raster" is the user's habit: kept in the user's settings, not in a
// project, and it shows the grid and switches its snapping on the layer.
TEST_F(TMainFormTest, rasterIsOnByDefaultAndKeptInTheUserSettings) {
  ASSERT_NE(form->CheckBoxRaster, nullptr);
  EXPECT_EQ(form->CheckBoxRaster->text(), QStringLiteral("Raster"));
  EXPECT_EQ(form->CheckBoxRaster->window(), form);
  TEditPanel* panel = form->RunSheet->EditPanel();
  EXPECT_TRUE(form->CheckBoxRaster->isChecked());
  EXPECT_TRUE(panel->GridOn());
  form->CheckBoxRaster->setChecked(false);
  // The check box sets the edit panel's grid directly.
  EXPECT_FALSE(panel->GridOn());
  {
    const QSettings stored(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
    // The choice is written at once to the user's settings under "edit/grid".
    EXPECT_FALSE(stored.value(QStringLiteral("edit/grid")).toBool());
  }
  {
    TMainForm second(*ctx);
    // A new main window reads the stored choice when it is built.
    EXPECT_FALSE(second.CheckBoxRaster->isChecked());
  }
  form->CheckBoxRaster->setChecked(true);
  EXPECT_TRUE(panel->GridOn());
  const QSettings stored(QStringLiteral("Pultora"), QStringLiteral("Pultora"));
  // Switched back on at the end, which leaves the stored choice in its default state for the next
  // test.
  EXPECT_TRUE(stored.value(QStringLiteral("edit/grid")).toBool());
}
