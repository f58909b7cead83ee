/*
 * Tests the element clipboard of the running program: copying puts a four-byte serial number of an
 * instrument on the system clipboard in the program's own format, and pasting adds a new
 * instrument with the same settings. The fixture keeps only the start-up numeric display and gives
 * it settings of its own, so the copy can be compared field by field. Tests copy and paste with
 * keys on the sheet's scroll box, with the context menu actions, and with CopyElement and
 * PasteElement called directly. Other cases cover clipboard data this run did not write, pasting
 * after the source was deleted, a recorder, and a four-curve chart.
 */
#include "project/uCopyPaste.h"

#include "AppFixture.h"
#include "instruments/uPXFileRec.h"
#include "instruments/uPXMultiTimeChart.h"
#include "instruments/uPXTimeChart.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>

namespace {

class TCopyPasteTest : public TAppFixture {
 protected:
  void SetUp() override {
    TAppFixture::SetUp();
    // Cleared before anything else, so a reference copied in an earlier test cannot be pasted
    // here.
    QGuiApplication::clipboard()->clear();
    keepOnlyTheNumericDisplay();
    source = display(0);
    ASSERT_NE(source, nullptr);
    // These values are compared against the pasted copy in later tests.
    source->SetDenom("Quelle");
    source->SetUnit("V");
    source->SetLeft(120);
    source->SetTop(90);
    source->SetWidth(180);
    source->SetDecimal(4);
    source->SetShowName(true);
    source->SetFrameColor(0x123456);
  }
  void TearDown() override {
    // A right click in a test opens a context menu; both menus are closed before the program is
    // torn down.
    sheet()->PopupMenu1->hide();
    sheet()->PopupMenu2->hide();
    TAppFixture::TearDown();
  }

  // Puts data on the clipboard the way another program, or another running
  // copy of this one, would.
  void foreign(const QByteArray& bytes) {
    // The clipboard takes ownership of the mime data once setMimeData is called.
    auto* mime = new QMimeData;
    mime->setData(ctx->ElementClipboard->ClipFormat, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
  }
  static QByteArray reference(uint32_t serial) {
    // The bytes a copy writes for this serial, used both to fake foreign data and to check what a
    // copy wrote.
    TElementStream s;
    s.WriteReference(serial);
    return s.data();
  }
  // Qt keeps siblings in stacking order, so a larger index means the widget is drawn in front.
  int stackIndex(QWidget* w) const { return static_cast<int>(sheet()->SheetArea()->children().indexOf(w)); }

  TPXNumericDisp* source = nullptr;
};

}  // namespace

TEST(TElementStream, referenceIsFourLittleEndianBytes) {
  TElementStream s;
  s.WriteReference(0x04030201u);
  // Lowest byte first: 0x04030201 becomes 01 02 03 04.
  EXPECT_EQ(s.data(), QByteArray("\x01\x02\x03\x04", 4));
  bool ok = false;
  EXPECT_EQ(s.ReadElement(ok), 0x04030201u);
  EXPECT_TRUE(ok);

  struct Case {
    QByteArray bytes;
    bool ok;
    uint32_t value;
  };
  // Empty or three-byte input fails and reads 0; four 0xFF bytes give the largest value; six bytes
  // read the first four as 5 and ignore the rest.
  const Case kCases[] = {{QByteArray(), false, 0},
                         {QByteArray("\x01\x02\x03", 3), false, 0},
                         {QByteArray("\xFF\xFF\xFF\xFF", 4), true, 0xFFFFFFFFu},
                         {QByteArray("\x05\x00\x00\x00\x09\x09", 6), true, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    s.Fill(c.bytes);
    EXPECT_EQ(s.ReadElement(ok), c.value);
    EXPECT_EQ(ok, c.ok);
  }
}

// The source sits at (120, 90) and is marked; the copy must go to (0, 0), stack in front of it and
// stay unmarked.
TEST_F(TCopyPasteTest, keysCopyAndPasteAFrontmostUnmarkedCopyAtTheOrigin) {
  clickPicture(source);
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ElementList().size(), 2u);
  TPXNumericDisp* copy = display(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  EXPECT_EQ(copy->size(), source->size());
  EXPECT_EQ(copy->Denom, "Quelle");
  // "#5" was never set in SetUp: it is the start-up display's own formula, carried over to the
  // copy.
  EXPECT_EQ(copy->Source, "#5");
  EXPECT_EQ(copy->Unit, "V");
  EXPECT_EQ(copy->Decimal, 4);
  EXPECT_TRUE(copy->ShowName);
  EXPECT_EQ(copy->FrameColor, 0x123456u);
  EXPECT_EQ(copy->GetFont(), source->GetFont());
  EXPECT_GT(stackIndex(copy), stackIndex(source)) << "in front of the source";
  ASSERT_NE(copy->EditComp, nullptr);
  EXPECT_EQ(copy->EditComp->geometry(), copy->geometry()) << "its picture is refreshed";
  ASSERT_EQ(editPanel()->QtyMarked(), 1);
  EXPECT_EQ(editPanel()->MarkedComps()[0], source->EditComp) << "the copy is not marked";

  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ElementList().size(), 3u) << "the clipboard keeps its reference";
}

TEST_F(TCopyPasteTest, contextMenusCopyAndPaste) {
  clickPicture(source, Qt::RightButton);
  // The right click opened the menu; it is hidden and its actions are triggered directly. Copy
  // once and paste twice gives 1 + 2 = 3 instruments.
  sheet()->PopupMenu1->hide();
  sheet()->MenuItem_Copy->trigger();
  sheet()->MenuItem_Paste1->trigger();
  sheet()->MenuItem_Paste->trigger();
  ASSERT_EQ(ElementList().size(), 3u);
  EXPECT_EQ(display(2)->Denom, "Quelle");
}

// The clipboard holds the copied instrument's text as well: deleted since,
// it is made again from that.
TEST_F(TCopyPasteTest, copyDeletePasteMakesItAgainFromItsText) {
  clickPicture(source);
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_Delete);
  ASSERT_TRUE(ElementList().empty());
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ElementList().size(), 1u);
  EXPECT_EQ(display(0)->Denom, "Quelle");
  // Rebuilt at the origin, not at the deleted source's (120, 90).
  EXPECT_EQ(display(0)->pos(), QPoint(0, 0));
}

TEST_F(TCopyPasteTest, copyTwicePasteDuplicatesTheLast) {
  QTest::mouseClick(form->ButtonAddDigital, Qt::LeftButton);
  TPXNumericDisp* second = display(1);
  // Gives the second display a formula that differs from the source's "#5", so the paste shows
  // which copy won.
  second->SetSource("#8");
  second->SetTop(200);
  clickPicture(source);
  key(Qt::Key_C, Qt::ControlModifier);
  clickPicture(second);
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ElementList().size(), 3u);
  EXPECT_EQ(display(2)->Source, "#8");
}

TEST_F(TCopyPasteTest, clipboardContentsThisRunDidNotWriteDoNothing) {
  struct Case {
    const char* name;
    bool copyFirst;
    QByteArray bytes;
  };
  // The first two cases hold a valid serial written by someone other than this run's copy, even
  // right after a real copy; three bytes are too short; the empty case puts plain text instead, so
  // the format is absent.
  const Case kCases[] = {
      {"reference to a live instrument from elsewhere", false, reference(source->SerialNumber)},
      {"the same bytes written over our own copy", true, reference(source->SerialNumber)},
      {"three bytes", false, QByteArray("\x01\x00\x00", 3)},
      {"no data in the format", false, QByteArray()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.copyFirst) {
      clickPicture(source);
      key(Qt::Key_C, Qt::ControlModifier);
    }
    if (c.bytes.isEmpty()) {
      QGuiApplication::clipboard()->setText(QStringLiteral("Text"));
    } else {
      foreign(c.bytes);
    }
    bool ok = true;
    // ok is set to true first, so the check shows that PasteElement cleared it. Neither the key
    // nor the menu may then add an instrument.
    EXPECT_EQ(ctx->ElementClipboard->PasteElement(ok), nullptr);
    EXPECT_FALSE(ok);
    key(Qt::Key_V, Qt::ControlModifier);
    sheet()->MenuItem_Paste1->trigger();
    EXPECT_EQ(ElementList().size(), 1u);
  }
}

// Nothing has been copied yet, so the clipboard is not this run's.
TEST_F(TCopyPasteTest, pasteRightAfterStartUpDoesNothing) {
  bool ok = true;
  EXPECT_EQ(ctx->ElementClipboard->PasteElement(ok), nullptr);
  EXPECT_FALSE(ok);
  key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ElementList().size(), 1u);
}

TEST_F(TCopyPasteTest, copyWritesTheSerialAndNothingElse) {
  ctx->ElementClipboard->CopyElement(*source);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_EQ(mime->formats(), QStringList{ctx->ElementClipboard->ClipFormat});
  EXPECT_EQ(mime->data(ctx->ElementClipboard->ClipFormat), reference(source->SerialNumber));
  bool ok = false;
  // The clipboard call gives back the original instrument itself; making the new instrument is
  // left to the sheet.
  EXPECT_EQ(ctx->ElementClipboard->PasteElement(ok), source);
  EXPECT_TRUE(ok);
}

TEST_F(TCopyPasteTest, recorderIsPastedWithItsSettings) {
  QTest::mouseClick(form->ButtonAddFileRec, Qt::LeftButton);
  auto* rec = dynamic_cast<TPXFileRec*>(ElementList().back());
  ASSERT_NE(rec, nullptr);
  rec->SetDenom("Log");
  rec->SetSource("#9");
  rec->SetFileName("/tmp/log.csv");
  rec->SetCsvFile(true);
  rec->SetTimestamp(true);
  rec->SetLeft(200);
  clickPicture(rec);
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  auto* copy = dynamic_cast<TPXFileRec*>(ElementList().back());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, rec);
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
  EXPECT_EQ(copy->Denom, "Log");
  EXPECT_EQ(copy->Source, "#9");
  EXPECT_EQ(copy->FileName, "/tmp/log.csv");
  // Ordinal was not set above and is expected to be true on the copy.
  EXPECT_TRUE(copy->CsvFile && copy->Timestamp && copy->Ordinal);
  // The label joins the name and the formula with "=".
  EXPECT_EQ(copy->NameLabel->text(), "Log=#9");
  EXPECT_TRUE(copy->isVisible()) << "pasted in edit mode";
}

TEST_F(TCopyPasteTest, pastedFourCurveChartHasTheSameFourFormulas) {
  QTest::mouseClick(form->ButtonAddMultiTimeChart, Qt::LeftButton);
  auto* chart = dynamic_cast<TPXMultiTimeChart*>(ElementList()[1]);
  ASSERT_NE(chart, nullptr);
  chart->SetSource("#1");
  chart->SetSource2("#2");
  chart->SetSource3("#3*3");
  chart->SetSource4("#4");
  // Clears the marks so that the click below marks only the chart.
  editPanel()->ClearMarks();
  clickPicture(chart);
  key(Qt::Key_C, Qt::ControlModifier);
  key(Qt::Key_V, Qt::ControlModifier);
  // The display plus the chart and the copy at four entries each: 1 + 4 + 4 = 9, with the copy
  // starting at index 5.
  ASSERT_EQ(ElementList().size(), 9u);
  auto* copy = dynamic_cast<TPXMultiTimeChart*>(ElementList()[5]);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, chart);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(copy->CurveInstrument(k)->Source, chart->CurveInstrument(k)->Source) << k;
  // The copy gets curve instruments of its own rather than sharing the source chart's.
  EXPECT_NE(copy->Child2, chart->Child2);
  EXPECT_EQ(copy->pos(), QPoint(0, 0));
}
