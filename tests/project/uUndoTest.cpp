// Undo and redo on the real main window: every kind of step the user takes on
// the dashboard and its ports is taken back to the project text it started
// from and done again to the text it ended with.
#define QTEST_QPA_MOUSE_HANDLING

#include "AppFixture.h"
#include "editing/uInstrumentKinds.h"
#include "editing/uPropertyEditor.h"
#include "editing/uPropertyForm.h"
#include "editing/uPropertyRows.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXMultiTimeChart.h"
#include "ports/uInterfaceSheet.h"
#include "ports/uPorts.h"
#include "project/uCopyPaste.h"
#include "project/uProjectState.h"
#include "shell/uSheetSelect.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QTemporaryDir>
#include <QUndoStack>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Fixture over the whole main window from TAppFixture. It reads the project as one text and the
// history through the edit panel's QUndoStack, so undo and redo are judged by comparing whole
// project texts rather than single properties.
class TUndoTest : public TAppFixture {
 protected:
  void SetUp() override {
    TAppFixture::SetUp();
    // Clearing the clipboard keeps what an earlier test copied from turning up in this test's
    // pastes.
    QGuiApplication::clipboard()->clear();
    // Every test begins on the edit tab, whose dashboard the helpers below click, mark and drag
    // on.
    clickTab(TSheetSelect::kEdit);
    // The keys of the window reach its shortcuts only while it is active.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }
  void TearDown() override {
    // Right clicks open these popup menus; both are hidden before the fixture's own teardown so no
    // menu stays open.
    sheet()->PopupMenu1->hide();
    sheet()->PopupMenu2->hide();
    TAppFixture::TearDown();
  }

  std::string text() const { return files->ProjectText(); }
  // index() is the number of steps done; count() also includes the undone steps still waiting to
  // be redone.
  QUndoStack* stack() const { return editPanel()->UndoStack(); }
  static std::vector<TPXElement*> instruments() {
    // Only top-level instruments, in ElementList order; entries with IsChild are left out, so
    // indices into the result skip child elements.
    std::vector<TPXElement*> all;
    for (TPXElement* e : ElementList())
      if (!e->IsChild) all.push_back(e);
    return all;
  }
  void mark(const std::vector<TPXElement*>& elements) {
    // Replaces the marks with exactly `elements` without a click, so the choice does not depend on
    // where the pictures lie or what covers them.
    editPanel()->ClearMarks();
    for (TPXElement* e : elements) editPanel()->MarkComp(e->EditComp);
  }
  // Marks the instrument by a click, which shows its listing, then commits
  // `values` into the edit fields of the row with that caption, one by one.
  void commitRow(TPXElement* e, const QString& caption, const QStringList& values) {
    editPanel()->ClearMarks();
    clickOn(e);
    // The click must have bound this very element to the property form, or the listing below would
    // show another one.
    ASSERT_EQ(form->PropertyForm->Registry().BoundElement.data(), e);
    ASSERT_TRUE(form->PanelProperties->isVisible());
    // Listings are kept per kind number, so the element's kind selects the listing that now shows
    // its values.
    TEEListing* listing = form->PropertyForm->Registry().ListingAt(e->KindNumber);
    ASSERT_NE(listing, nullptr);
    for (TEEEintrag* row : listing->Rows) {
      // A row's caption is its direct QLabel child "Label", or "Label0" where that is missing;
      // rows with neither or with another caption are skipped.
      const QLabel* label = row->findChild<QLabel*>(QStringLiteral("Label"), Qt::FindDirectChildrenOnly);
      if (!label) label = row->findChild<QLabel*>(QStringLiteral("Label0"), Qt::FindDirectChildrenOnly);
      if (!label || label->text() != caption) continue;
      // Only the row's own edit fields, in child order, so a pair like "Abmaße" takes values[0]
      // into its first field and values[1] into its second.
      const auto edits = row->findChildren<TRowEdit*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_GE(edits.size(), values.size());
      // Each field commits on its own; the row shows the stored values again
      // after each commit.
      for (qsizetype i = 0; i < values.size(); ++i) {
        edits[i]->setText(values[i]);
        // Each ReportEditingDone is a commit of its own, which the history counts as its own step:
        // "250", "80" make two.
        edits[i]->ReportEditingDone();
      }
      return;
    }
    // Reached only when no row carries the caption; this FAIL and the ASSERTs above leave only
    // this helper, not the calling test.
    FAIL() << "no row " << caption.toStdString();
  }
  // A point in sight where the instrument's own picture is the topmost one.
  QPoint visiblePoint(const TPXElement* e) const {
    // The picture's geometry is in edit-panel coordinates; the loops sample it on a grid of every
    // third pixel, one pixel in from the top-left corner.
    const QRect g = e->EditComp->geometry();
    // Never the origin: QTest takes a null point for the widget's centre.
    for (int y = g.top() + 1; y <= g.bottom(); y += 3)
      for (int x = g.left() + 1; x <= g.right(); x += 3)
        if (editPanel()->PictureAt(QPoint(x, y)) == e->EditComp &&
            sheet()->ScrollBox1->viewport()->rect().contains(
                editPanel()->mapTo(sheet()->ScrollBox1->viewport(), QPoint(x, y))))
          return QPoint(x, y);
    // (-1, -1) when no sampled point both shows this picture on top and lies inside the scroll
    // box's viewport, as for a picture wholly covered or scrolled away; visible() tests only x for
    // that.
    return QPoint(-1, -1);
  }
  bool visible(const TPXElement* e) const { return visiblePoint(e).x() >= 0; }
  // A numeric display the user can click.
  TPXElement* numeric() const {
    // The first top-level numeric display with a reachable point, or nullptr when there is none.
    for (TPXElement* e : instruments())
      if (dynamic_cast<TPXNumericDisp*>(e) && visible(e)) return e;
    return nullptr;
  }
  void clickOn(const TPXElement* e, Qt::MouseButton button = Qt::LeftButton) {
    // Clicking at the reachable point makes the click land on this picture, not on one lying over
    // it.
    QTest::mouseClick(editPanel(), button, {}, visiblePoint(e));
    // The right click opens PopupMenu1, which is hidden at once; the element it marked stays the
    // target for a menu item triggered afterwards.
    if (button == Qt::RightButton) sheet()->PopupMenu1->hide();
  }
  // Undo and redo are called on the window directly, with no mouse or key event, so focus does not
  // matter here.
  void undo() { form->UndoClick(); }
  void redo() { form->RedoClick(); }
  // The project weighed against its file, as the event loop does after an edit.
  static bool changed() {
    // Pending events run first, so anything the edit queued has happened before
    // CheckProjectChanged compares.
    QCoreApplication::processEvents();
    return CheckProjectChanged();
  }
};

// One named user step for the table test; the name goes into SCOPED_TRACE and into the failure
// messages.
struct TAction {
  const char* name;
  std::function<void()> run;
};

}  // namespace

// Each kind of step alone: undo gives the text before, redo the text after,
// and one step of the history names it.
TEST_F(TUndoTest, everyKindOfStepIsTakenBackAndDoneAgain) {
  // Each action starts from the project the ones before it left, so indices into instruments()
  // refer to the dashboard after all earlier adds, deletes and pastes.
  const std::vector<TAction> actions = {
      {"add every kind with its button",
       [this] {
         // Nine buttons, one instrument each; this is why steps[0] is expected to be 9.
         for (QPushButton* b : {form->ButtonAddGraph, form->ButtonAddDigital, form->ButtonAddTimeChart,
                                form->ButtonAddMultiTimeChart, form->ButtonAddRemoteLabel,
                                form->ButtonAddStringSend, form->ButtonAddButton, form->ButtonAddLed,
                                form->ButtonAddFileRec})
           QTest::mouseClick(b, Qt::LeftButton);
       }},
      {"delete three marked",
       [this] {
         const auto all = instruments();
         // The first, third and fifth top-level instruments are marked; a single Delete key
         // removes all three.
         mark({all[0], all[2], all[4]});
         key(Qt::Key_Delete);
       }},
      {"copy two, paste", [this] {
         const auto all = instruments();
         mark({all[1], all[3]});
         // Copy and paste go through the window's shortcuts, as the user presses them.
         key(Qt::Key_C, Qt::ControlModifier);
         key(Qt::Key_V, Qt::ControlModifier);
       }},
      {"duplicate two", [this] {
         const auto all = instruments();
         mark({all[0], all[1]});
         key(Qt::Key_D, Qt::ControlModifier);
       }},
      {"drag two", [this] {
         const auto all = instruments();
         mark({all[3], all.back()});
         // The drag starts on the last instrument at a point where it lies on top, with both
         // marked and Control held; it moves in two steps and ends 40 right and 30 down.
         const QPoint from = visiblePoint(all.back());
         QTest::mousePress(editPanel(), Qt::LeftButton, Qt::ControlModifier, from);
         QTest::mouseMove(editPanel(), from + QPoint(20, 10));
         QTest::mouseMove(editPanel(), from + QPoint(40, 30));
         QTest::mouseRelease(editPanel(), Qt::LeftButton, Qt::ControlModifier, from + QPoint(40, 30));
       }},
      {"arrow keys", [this] {
         // Three arrow presses on one marked instrument; the check on steps[5] requires them to
         // form a single step.
         mark({instruments()[2]});
         key(Qt::Key_Right);
         key(Qt::Key_Down);
         key(Qt::Key_Right);
       }},
      {"Nach Vorne", [this] {
         // The backmost one the user can reach.
         for (TPXElement* e : instruments())
           if (visible(e)) {
             // The right click marks this instrument, and the menu item triggered below acts on
             // it.
             clickOn(e, Qt::RightButton);
             break;
           }
         sheet()->MenuItem_ToFront->trigger();
       }},
      {"Nach Hinten", [this] {
         const auto all = instruments();
         // Walks from the end of the list, so the first reachable one found is the frontmost.
         for (auto it = all.rbegin(); it != all.rend(); ++it)
           if (visible(*it)) {
             clickOn(*it, Qt::RightButton);
             break;
           }
         sheet()->MenuItem_ToBack->trigger();
       }},
      {"name row", [this] { commitRow(numeric(), "Name", {"Druck"}); }},
      {"size row (a pair)", [this] { commitRow(numeric(), "Abmaße", {"230", "70"}); }},
      {"colour row", [this] { commitRow(numeric(), "Hintergrundfarbe", {"$00123456"}); }},
      {"align, spread and size the same", [this] {
         const auto all = instruments();
         mark({all[1], all[2], all[3]});
         // Three edits on the same marks, one after another; the loop below counts how many steps
         // they left.
         editPanel()->AlignMarked(TAlign::Left);
         editPanel()->DistributeMarked(Qt::Vertical);
         editPanel()->SameSizeMarked(true, true);
       }},
      {"one colour to two of different kinds", [this] {
         TPXElement* a = numeric();
         TPXElement* b = nullptr;
         for (TPXElement* e : instruments())
           if (e->KindNumber != a->KindNumber && e->KindNumber == TPXAnalogDisp::kKindNumber) b = e;
         ASSERT_NE(b, nullptr);
         // Both are bound to one listing; the row is then looked up in the listing for a's kind.
         form->PropertyForm->Registry().ShowListing(std::vector<TPXElement*>{a, b});
         for (TEEEintrag* row : form->PropertyForm->Registry().ListingAt(a->KindNumber)->Rows) {
           const auto* label = row->findChild<QLabel*>(QStringLiteral("Label"), Qt::FindDirectChildrenOnly);
           if (!label || label->text() != "Hintergrundfarbe") continue;
           auto* edit = row->findChild<TRowEdit*>();
           // With several bound only what the user typed commits.
           edit->clear();
           // keyClicks sends real key events into the field, so the row sees the text as typed by
           // the user before the commit.
           QTest::keyClicks(edit, QStringLiteral("$00ABCDEF"));
           edit->ReportEditingDone();
         }
         // "$00ABCDEF" lands as 0xABCDEF on both, though they are of different kinds.
         EXPECT_EQ(a->GetBckGndColor(), 0xABCDEFu);
         EXPECT_EQ(b->GetBckGndColor(), 0xABCDEFu) << "one commit reaches both";
       }},
      {"add a serial and a UDP port", [this] {
         // The port buttons sit on the interface tab; the loop brings each action back to the edit
         // tab afterwards.
         clickTab(TSheetSelect::kInterface);
         QTest::mouseClick(form->BitBtnCom, Qt::LeftButton);
         QTest::mouseClick(form->BitBtnUDP, Qt::LeftButton);
       }},
      {"change a port", [this] {
         clickTab(TSheetSelect::kInterface);
         TInterfaceSheet* ports = form->InterfaceSheet;
         // The last port box in the list is selected; its local UDP port commits through
         // ParamsUDPPortEditingDone.
         ports->SelectBox(ports->PortBoxList.back());
         ports->EditUDPLocalPort->setText(QStringLiteral("16001"));
         ports->ParamsUDPPortEditingDone();
       }},
      {"delete a port", [this] {
         clickTab(TSheetSelect::kInterface);
         TInterfaceSheet* ports = form->InterfaceSheet;
         ports->SelectBox(ports->PortBoxList.front());
         // The first port box is removed with BitBtnEntf.
         QTest::mouseClick(form->BitBtnEntf, Qt::LeftButton);
       }},
  };
  // texts[0] is the project at the start and texts[i + 1] the project after action i, so the sweep
  // at the end can check every state in between.
  std::vector<std::string> texts{text()};
  std::vector<int> steps;
  for (const TAction& a : actions) {
    SCOPED_TRACE(a.name);
    const int before = stack()->index();
    const std::string was = text();
    a.run();
    const std::string now = text();
    // Every action must change the text and push at least one step; an action that did neither
    // would make its undo check say nothing.
    ASSERT_NE(now, was);
    ASSERT_GT(stack()->index(), before);
    // steps[i] counts the entries action i pushed, e.g. 9 for the buttons and 2 for the size pair.
    steps.push_back(stack()->index() - before);
    // Exactly that many undos must give the text from before, and the same number of redos the
    // text after; one step too many or too few shows as a difference.
    for (int i = 0; i < steps.back(); ++i) undo();
    EXPECT_EQ(text(), was);
    for (int i = 0; i < steps.back(); ++i) redo();
    EXPECT_EQ(text(), now);
    texts.push_back(now);
    // The port actions leave the interface tab showing; the next action expects the edit tab.
    clickTab(TSheetSelect::kEdit);
  }
  // The arrow keys are one step, the colour for two instruments too; the
  // buttons make one step per port and per instrument.
  EXPECT_EQ(steps[5], 1);
  // Index 12 is the colour for two kinds, 5 the arrow keys and 0 the nine add buttons.
  EXPECT_EQ(steps[12], 1);
  EXPECT_EQ(steps[0], 9);
  // All the way back and forth again, through every state in between.
  for (std::size_t i = actions.size(); i-- > 0;) {
    // Taking back action i, the last one first, must land on texts[i], the state before it; the
    // unsigned countdown runs i from size - 1 down to 0.
    for (int k = 0; k < steps[i]; ++k) undo();
    ASSERT_EQ(text(), texts[i]) << actions[i].name;
  }
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // Going forward again, each action's redos must land on texts[i + 1].
    for (int k = 0; k < steps[i]; ++k) redo();
    ASSERT_EQ(text(), texts[i + 1]) << actions[i].name;
  }
}

// A few hundred random steps over a dashboard of every kind, with undo and
// redo in between: the project text always matches the history's state.
TEST_F(TUndoTest, randomStepsAlwaysMatchTheHistory) {
  // One instrument of every kind is added before the history is cleared, so the random steps find
  // each kind on the dashboard.
  for (const TInstrumentKind& kind : InstrumentKinds()) editPanel()->AddInstrumentOfKind(kind.KindNumber);
  // A fixed seed draws the same sequence on every run, so a failing step number can be replayed.
  std::mt19937 random(20261217);
  // pick(n) draws evenly from 0 to n - 1; pick(10) chooses the action.
  auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // The history starts here.
  stack()->clear();
  // history[k] holds the project text expected while stack()->index() is k; history[0] is the
  // start.
  std::vector<std::string> history{text()};
  const int kinds = static_cast<int>(InstrumentKinds().size());
  for (int step = 0; step < 300; ++step) {
    const int oldIndex = stack()->index();
    const int oldCount = stack()->count();
    auto all = instruments();
    const int what = pick(10);
    SCOPED_TRACE(testing::Message() << "step " << step << " action " << what);
    // Values 0 to 6 edit, 7 undoes, 8 redoes and 9 does nothing; an edit whose guard fails, e.g.
    // an add with 40 instruments already there, also falls through to the final continue.
    if (what == 0 && all.size() < 40) {
      editPanel()->AddInstrumentOfKind(InstrumentKinds()[static_cast<std::size_t>(pick(kinds))].KindNumber);
    } else if (what == 1 && all.size() > 3) {
      // The two picks may hit the same instrument, and then only one is marked and deleted.
      mark({all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))],
            all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))]});
      editPanel()->DeleteMarked();
    } else if (what == 2 && all.size() < 40) {
      mark({all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))]});
      editPanel()->DuplicateMarked();
    } else if (what == 3 && all.size() < 40) {
      mark({all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))]});
      editPanel()->CopyMarked();
      editPanel()->Paste();
    } else if (what == 4) {
      mark({all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))]});
      const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
      key(keys[pick(4)]);
    } else if (what == 5) {
      TPXElement* e = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
      // ChangeInstruments takes the lambda's changes to e as one step titled "Test"; the lambda
      // draws three more numbers from the same generator.
      editPanel()->ChangeInstruments(QStringLiteral("Test"), {e}, [&] {
        e->SetDenom("N" + std::to_string(pick(1000)));
        e->SetWidth(40 + pick(300));
        e->SetFrameColor(static_cast<uint32_t>(pick(0xFFFFFF)));
      });
    } else if (what == 6) {
      clickPicture(all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))], Qt::RightButton);
      sheet()->PopupMenu1->hide();
      (pick(2) ? sheet()->MenuItem_ToFront : sheet()->MenuItem_ToBack)->trigger();
    } else if (what == 7) {
      undo();
      // After undo or redo the text must equal what was recorded for the index now reached;
      // history itself stays as it is.
      ASSERT_EQ(text(), history[static_cast<std::size_t>(stack()->index())]);
      continue;
    } else if (what == 8) {
      redo();
      ASSERT_EQ(text(), history[static_cast<std::size_t>(stack()->index())]);
      continue;
    } else {
      continue;
    }
    const int newIndex = stack()->index();
    const int newCount = stack()->count();
    const std::string now = text();
    // Index and count unchanged: either no step was pushed or the edit merged into the top step,
    // whose state is now `now`.
    if (newIndex == oldIndex && newCount == oldCount) {
      // Nothing happened, or the step merged into the last one.
      history[static_cast<std::size_t>(newIndex)] = now;
      continue;
    }
    // A new step, a merged one, or a merge that came back to where it began.
    ASSERT_EQ(newCount, newIndex) << "a new step leaves nothing to redo";
    // The index moves by at most one: up for a new step, down when a merge led back to the state
    // below, which the next check compares with history.
    ASSERT_GE(newIndex, oldIndex - 1);
    ASSERT_LE(newIndex, oldIndex + 1);
    if (newIndex < oldIndex) {
      ASSERT_EQ(now, history[static_cast<std::size_t>(newIndex)]);
    }
    // Drops the redo states the push discarded and records `now`: with six steps and two undone,
    // index 4, a new step makes index and count 5, and history keeps entries 0 to 5 with the new
    // text at 5.
    history.resize(static_cast<std::size_t>(newIndex) + 1);
    history[static_cast<std::size_t>(newIndex)] = now;
  }
  // Finally every recorded state is walked, back to index 0 and then forward to the end.
  while (stack()->canUndo()) {
    undo();
    ASSERT_EQ(text(), history[static_cast<std::size_t>(stack()->index())]);
  }
  while (stack()->canRedo()) {
    redo();
    ASSERT_EQ(text(), history[static_cast<std::size_t>(stack()->index())]);
  }
}

TEST_F(TUndoTest, undoneDeleteOfAFourCurveChartDrawsFromItsCurvesAndKeepsItsClipboardReference) {
  // AddInstrumentOfKind returns the new element; the cast reaches the chart's four source setters.
  auto* chart = dynamic_cast<TPXMultiTimeChart*>(editPanel()->AddInstrumentOfKind(TPXMultiTimeChart::kKindNumber));
  ASSERT_NE(chart, nullptr);
  chart->SetSource("#1");
  chart->SetSource2("#2");
  // The third source carries "*3", so its curve is expected to hold 9 for the 3 it receives below.
  chart->SetSource3("#3*3");
  chart->SetSource4("#4");
  clickOn(chart, Qt::RightButton);
  // Sent to the back first, so the undone delete must restore a stacking place other than the top.
  sheet()->MenuItem_ToBack->trigger();
  const std::string before = text();
  // Serial number and stacking place are kept to check that undo brings back this same chart, not
  // a new one.
  const uint32_t serial = chart->SerialNumber;
  const int place = editPanel()->StackIndexOf(chart);
  // What was shown is shown again, the chart and the curves it owns alike.
  const auto shown = [] {
    std::vector<bool> visible;
    for (const TPXElement* e : ElementList()) visible.push_back(e->isVisible());
    return visible;
  };
  const std::vector<bool> shownBefore = shown();
  mark({chart});
  // Copy before delete: the paste at the end must still find the chart through the clipboard after
  // the delete and its undo.
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_Delete);
  EXPECT_EQ(FindElementBySerial(serial), nullptr);
  EXPECT_EQ(form->ButtonUndo->toolTip(), "Rückgängig: Entfernen");

  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(text(), before);
  chart = dynamic_cast<TPXMultiTimeChart*>(FindElementBySerial(serial));
  ASSERT_NE(chart, nullptr) << "back under its serial number";
  EXPECT_EQ(editPanel()->StackIndexOf(chart), place);
  EXPECT_EQ(shown(), shownBefore);
  EXPECT_TRUE(chart->isVisible());
  EXPECT_EQ(form->ButtonRedo->toolTip(), "Wiederholen: Entfernen");

  // In run mode the simulated received messages feed the four sources.
  clickTab(TSheetSelect::kRun);
  for (const char* message : {"#1F1;", "#2F2;", "#3F3;", "#4F4;"}) {
    form->EditSimulateRecv->setText(QString::fromLatin1(message));
    form->BitBtnRecvSimuClick();
  }
  // After sampling and one refresh pass each curve must hold exactly one point, with the value its
  // source yields.
  chart->Sample(200);
  ctx->RefreshPass();
  const double want[] = {1, 2, 9, 4};
  for (int k = 1; k <= 4; ++k) {
    const TChartCurve& points = chart->CurveSeries(k)->Points;
    ASSERT_EQ(points.Count(), 1u) << k;
    EXPECT_EQ(points.Y(0), want[k - 1]) << k;
  }

  clickTab(TSheetSelect::kEdit);
  const std::size_t count = ElementList().size();
  // Pasting after the undo grows ElementList, which counts children as well, by four.
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ElementList().size(), count + 4) << "the clipboard names the chart that came back";
}

TEST_F(TUndoTest, buttonsMenusAndKeysNameAndTakeTheStep) {
  // Nothing done yet: undo is disabled and its tooltip carries no step name.
  EXPECT_FALSE(form->ButtonUndo->isEnabled());
  EXPECT_FALSE(sheet()->MenuItem_Undo->isEnabled());
  EXPECT_EQ(form->ButtonUndo->toolTip(), "Rückgängig");
  const std::string start = text();
  QTest::mouseClick(form->ButtonAddLed, Qt::LeftButton);
  const std::string added = text();
  EXPECT_TRUE(form->ButtonUndo->isEnabled());
  // The step's name follows a colon, the same in the button's tooltip and in the menu item.
  EXPECT_EQ(form->ButtonUndo->toolTip(), "Rückgängig: Leuchtdiode hinzufügen");
  EXPECT_EQ(sheet()->MenuItem_Undo->text(), "Rückgängig: Leuchtdiode hinzufügen");
  // Undo sits in PopupMenu1 and Redo in PopupMenu2.
  EXPECT_TRUE(sheet()->PopupMenu1->actions().contains(sheet()->MenuItem_Undo));
  EXPECT_TRUE(sheet()->PopupMenu2->actions().contains(sheet()->MenuItem_Redo));

  // The same step is taken back and done again by menu item first, then by toolbar button.
  sheet()->MenuItem_Undo->trigger();
  EXPECT_EQ(text(), start);
  EXPECT_EQ(sheet()->MenuItem_Redo->text(), "Wiederholen: Leuchtdiode hinzufügen");
  sheet()->MenuItem_Redo->trigger();
  EXPECT_EQ(text(), added);
  QTest::mouseClick(form->ButtonUndo, Qt::LeftButton);
  EXPECT_EQ(text(), start);
  QTest::mouseClick(form->ButtonRedo, Qt::LeftButton);
  EXPECT_EQ(text(), added);

  // The keys, through the window as the user presses them.
  for (const auto& [keys, want] : std::vector<std::pair<QKeySequence, std::string>>{
           {QKeySequence(Qt::CTRL | Qt::Key_Z), start},
           {QKeySequence(Qt::CTRL | Qt::Key_Y), added},
           {QKeySequence(Qt::CTRL | Qt::Key_Z), start},
           {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), added}}) {
    SCOPED_TRACE(keys.toString().toStdString());
    // The focus sits on the scroll box, so the sequence travels through the window's shortcuts as
    // a user's keys would; Ctrl+Y and Ctrl+Shift+Z must both redo.
    sheet()->ScrollBox1->setFocus();
    QTest::keySequence(sheet()->ScrollBox1, keys);
    EXPECT_EQ(text(), want);
  }

  // Run mode changes nothing of the history, and Strg+Z does nothing there.
  clickTab(TSheetSelect::kRun);
  // The index is taken in run mode, before a simulated message changes what is shown.
  const int index = stack()->index();
  form->EditSimulateRecv->setText(QStringLiteral("#5F12;"));
  form->BitBtnRecvSimuClick();
  // Ctrl+Z typed in the edit field and the direct UndoClick must leave both index and text where
  // they were.
  QTest::keySequence(form->EditSimulateRecv, QKeySequence(Qt::CTRL | Qt::Key_Z));
  form->UndoClick();
  EXPECT_EQ(stack()->index(), index);
  EXPECT_EQ(text(), added);
}

TEST_F(TUndoTest, savingMarksTheCleanStateAndNewOrOpenEmptyTheHistory) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("undo.pult"));
  // SaveAs takes its file name from the fixture's `answer`.
  answer = file;
  ASSERT_TRUE(files->SaveAs());
  // Right after saving, the project equals its file and the history is at its clean state.
  EXPECT_FALSE(changed());
  EXPECT_TRUE(stack()->isClean());
  QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  EXPECT_TRUE(changed());
  // A changed project shows '*' at the start of the window title.
  EXPECT_TRUE(form->windowTitle().startsWith('*'));
  // One undo returns to the saved state, so the '*' goes and the stack is clean again.
  undo();
  EXPECT_FALSE(changed()) << "back to the saved project";
  EXPECT_FALSE(form->windowTitle().startsWith('*'));
  EXPECT_TRUE(stack()->isClean());
  redo();
  EXPECT_TRUE(changed());
  EXPECT_TRUE(form->windowTitle().startsWith('*'));

  // Opening the saved file empties the history; one add makes one step, and New empties it again.
  files->OpenFile(file);
  EXPECT_EQ(stack()->count(), 0);
  QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  EXPECT_EQ(stack()->count(), 1);
  files->New();
  EXPECT_EQ(stack()->count(), 0);
  EXPECT_FALSE(form->ButtonUndo->isEnabled());
}

// The clipboard carries the sections as plain text: another program (here a
// second whole program made after the first is gone, since the offscreen
// clipboard lives in this process only) and this one after "Öffnen" paste
// them as new instruments.
TEST_F(TUndoTest, copiedInstrumentsPasteInAnotherProgramFromTheirText) {
  const auto all = instruments();
  // A new name and left position give the copy values that can be recognised after the paste.
  all[1]->SetDenom("Zeiger");
  all[3]->SetLeft(300);
  mark({all[1], all[3]});
  key(Qt::Key_C, Qt::ControlModifier);
  const QString clip = QGuiApplication::clipboard()->text();
  // The clipboard text starts with the first section's header line, ended by CR LF.
  EXPECT_TRUE(clip.startsWith(QStringLiteral("PXANALOGDISP\r\n"))) << clip.toStdString();
  EXPECT_TRUE(clip.contains(QStringLiteral("denom \"Zeiger\"")));
  // The text of both instruments as copied, to compare with the pasted ones once their places are
  // set back.
  const std::string copied = editPanel()->InstrumentsText({all[1], all[3]});

  // A second program: the first is gone, the clipboard stays.
  TAppFixture::TearDown();
  TAppFixture::SetUp();
  clickTab(TSheetSelect::kEdit);
  ASSERT_EQ(QGuiApplication::clipboard()->text(), clip);
  // New gives an empty dashboard, so the paste alone decides what is there.
  files->New();
  key(Qt::Key_V, Qt::ControlModifier);
  const auto pasted = instruments();
  ASSERT_EQ(pasted.size(), 2u);
  EXPECT_EQ(pasted[0]->Denom, "Zeiger");
  // The group moves so its first instrument sits at the origin; the second keeps its distance: 300
  // - 50 = 250.
  EXPECT_EQ(pasted[0]->pos(), QPoint(0, 0)) << "together at the origin";
  EXPECT_EQ(pasted[1]->GetLeft(), 300 - 50);
  // Apart from the places, the sections as they were copied.
  pasted[0]->SetLeft(50);
  pasted[0]->SetTop(50);
  pasted[1]->SetLeft(300);
  pasted[1]->SetTop(50);
  EXPECT_EQ(editPanel()->InstrumentsText(pasted), copied);
  // One undo removes both pasted instruments.
  undo();
  EXPECT_TRUE(instruments().empty()) << "one step";

  // The same program after "Öffnen": the copied instruments are gone, their text is not.
  QTemporaryDir dir;
  // An empty project is saved, a graph added and copied, then the file reopened: the graph is gone
  // from the dashboard, yet the paste still adds one from the text.
  answer = dir.filePath(QStringLiteral("leer.pult"));
  ASSERT_TRUE(files->SaveAs());
  QTest::mouseClick(form->ButtonAddGraph, Qt::LeftButton);
  mark({instruments()[0]});
  key(Qt::Key_C, Qt::ControlModifier);
  files->OpenFile(*answer);
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(instruments().size(), 1u);
}

TEST_F(TUndoTest, foreignOrHostileClipboardTextChangesNothing) {
  const std::string start = text();
  const int index = stack()->index();
  // None of these texts is an instrument section; the port section has a well-formed header but is
  // no instrument.
  const std::string kTexts[] = {
      "",
      "Hallo",
      "PXCOMPORT\r\nport \"COM9\"\r\n",  // a port, not an instrument
      "PX\r\nPXNOTHING\r\nsize x=1 y=1\r\n",
      std::string("\0\0\xFF\xFE PXLED", 10),
      std::string(200000, 'P'),
  };
  for (const std::string& hostile : kTexts) {
    SCOPED_TRACE(hostile.substr(0, 20));
    // setMimeData hands the QMimeData to the clipboard, which then owns it.
    auto* mime = new QMimeData;
    // The explicit length keeps the embedded zero bytes in the text.
    mime->setText(QString::fromUtf8(hostile.data(), static_cast<qsizetype>(hostile.size())));
    QGuiApplication::clipboard()->setMimeData(mime);
    // Each text is pasted twice, once by key and once by the popup menu's paste item.
    key(Qt::Key_V, Qt::ControlModifier);
    sheet()->MenuItem_Paste1->trigger();
    EXPECT_EQ(text(), start);
    EXPECT_EQ(stack()->index(), index);
    // Besides text and index, the fixture's `messages` must stay empty.
    EXPECT_TRUE(messages.empty());
  }
  // Sections with values beyond every bound: made within the bounds, one step.
  QGuiApplication::clipboard()->setText(
      QStringLiteral("PXLED\r\nsize x=99999999999 y=4294967295\r\nposition x=8388608000 y=1\r\nframewidth 100000\r\n"));
  // Values beyond every bound are brought within them: six top-level instruments count the pasted
  // LED with those already there, and its frame width ends at most kMaxFrameWidth.
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(instruments().size(), 6u);
  EXPECT_LE(instruments().back()->GetFrameWidth(), kMaxFrameWidth);
  // One undo takes the whole paste back to the start.
  undo();
  EXPECT_EQ(text(), start);
}

TEST_F(TUndoTest, propertyCommitIsOneStepAndUndoReloadsNothingStale) {
  TPXElement* display = numeric();
  const QSize size = display->size();
  // Two fields, two steps: the first undo takes back the height of 80 and leaves the width of 250.
  commitRow(display, "Abmaße", {"250", "80"});
  EXPECT_EQ(display->size(), QSize(250, 80));
  EXPECT_EQ(form->ButtonUndo->toolTip(), "Rückgängig: „Abmaße“ ändern");
  undo();
  EXPECT_EQ(display->size(), QSize(250, size.height())) << "one field, one step";
  undo();
  EXPECT_EQ(display->size(), size);
  // After the undo the property panel is hidden rather than left showing values from before it.
  EXPECT_FALSE(form->PanelProperties->isVisible()) << "no listing shows values that are gone";
  // A value typed but not committed is committed before the undo, as its own step.
  commitRow(display, "Name", {"Eins"});
  clickOn(display);
  TEEListing* listing = form->PropertyForm->Registry().ListingAt(display->KindNumber);
  TRowEdit* nameEdit = nullptr;
  // The Name row's field is found again in the listing the click showed.
  for (TEEEintrag* row : listing->Rows)
    if (auto* l = row->findChild<QLabel*>(QStringLiteral("Label")); l && l->text() == "Name")
      nameEdit = row->findChild<TRowEdit*>();
  ASSERT_NE(nameEdit, nullptr);
  // "Zwei" is typed with the focus in the field but not committed before the undo button is
  // clicked.
  nameEdit->setFocus();
  nameEdit->setText(QStringLiteral("Zwei"));
  QTest::mouseClick(form->ButtonUndo, Qt::LeftButton);
  // The click undid only the commit of "Zwei", so "Eins" remains; the next undo takes back "Eins"
  // itself.
  EXPECT_EQ(display->Denom, "Eins");
  undo();
  EXPECT_NE(display->Denom, "Eins");
}
