/*
 * Tests the remote label, which shows the text messages of one channel and ignores number
 * messages. The fixture creates a label on the test sheet and gives it a source. Each test then
 * drives the label through the receive path, the refresh pass, setters or the file loader.
 * Received text waits until RefreshInstruments puts it on the label, while ResetValue brings back
 * "leer" at once. Other tests check how the frame width moves the value rectangle, the saved
 * section and its round trip, and they save pictures.
 */
#include "instruments/uPXRemoteLabel.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"

#include <gtest/gtest.h>

namespace {

class TPXRemoteLabelTest : public TInstrumentTest {
 protected:
  // The static_cast is unchecked, so it holds only while CreateRemoteLabel makes this kind of
  // element; the default empty source leaves the label without a channel.
  TPXRemoteLabel* addLabel(const char* source = "") {
    auto* l = static_cast<TPXRemoteLabel*>(CreateRemoteLabel(sheet.get()));
    l->SetSource(source);
    return l;
  }
};

TEST_F(TPXRemoteLabelTest, newLabelShowsLeer) {
  TPXRemoteLabel* l = addLabel();
  EXPECT_EQ(l->KindNumber, 5);
  EXPECT_EQ(l->ClassTag, "PXRemoteLabel");
  EXPECT_EQ(l->InputKind, kInputTextChannel);
  EXPECT_TRUE(l->Displays);
  EXPECT_FALSE(l->Streams);
  EXPECT_EQ(l->size(), QSize(200, 50));
  EXPECT_TRUE(l->findChildren<QWidget*>().isEmpty()) << "one widget paints frame and text";
  EXPECT_EQ(Shown(l, "ValueLabel"), "leer");
  // The default frame of 6 pixels comes off every side: 200 - 2*6 = 188 wide and 50 - 2*6 = 38
  // high, starting at (6, 6).
  EXPECT_EQ(l->ValueRect(), QRect(6, 6, 188, 38));
  EXPECT_EQ(l->TextFont().pointSize(), 12);
  EXPECT_EQ(l->GetBckGndColor(), 0xFFFFFFu);
}

TEST_F(TPXRemoteLabelTest, textOfItsChannelIsShownAndNumbersAreNot) {
  TPXRemoteLabel* l = addLabel("#5");
  BuildDependencies();
  EXPECT_TRUE(path.Receive("#5SEins;"));
  EXPECT_EQ(Shown(l, "ValueLabel"), "leer") << "nothing is shown before the refresh pass";
  RefreshInstruments();
  EXPECT_EQ(Shown(l, "ValueLabel"), "Eins");
  EXPECT_TRUE(l->Changed) << "the text is put on the label again at every pass";
  // A number message on the label's own channel is taken by the path but leaves the shown text as
  // it was.
  EXPECT_TRUE(path.Receive("#5F12;"));
  RefreshInstruments();
  EXPECT_EQ(Shown(l, "ValueLabel"), "Eins");
  EXPECT_TRUE(path.Receive("#5S<b>zwei</b>;"));
  RefreshInstruments();
  // Markup is not interpreted: the tags stay part of the shown text.
  EXPECT_EQ(Shown(l, "ValueLabel"), "<b>zwei</b>");
  l->ResetValue();
  EXPECT_EQ(Shown(l, "ValueLabel"), "leer");
  RefreshInstruments();
  EXPECT_EQ(Shown(l, "ValueLabel"), "leer") << "the reset text stays at the next pass";
}

TEST_F(TPXRemoteLabelTest, inputOtherThanOneChannelIsNeverServed) {
  // A formula, two channels and an empty source each leave SourceValid false, so the path refuses
  // the message.
  for (const char* source : {"#5+1", "#5 #6", ""}) {
    SCOPED_TRACE(source);
    TPXRemoteLabel* l = addLabel(source);
    BuildDependencies();
    EXPECT_FALSE(l->SourceValid);
    EXPECT_FALSE(path.Receive("#5SEins;"));
    RefreshInstruments();
    EXPECT_EQ(Shown(l, "ValueLabel"), "leer");
    delete l;
  }
}

TEST_F(TPXRemoteLabelTest, longTextWrapsAndFrameWidthMovesTheEdges) {
  TPXRemoteLabel* l = addLabel("#5");
  l->SetPendingText("ein sehr langer Text, der nicht in eine Zeile passt");
  l->UpdateDisplay();
  const QRect needed = QFontMetrics(l->TextFont()).boundingRect(l->ValueRect(), Qt::AlignCenter | Qt::TextWordWrap,
                                                                 Shown(l, "ValueLabel"));
  EXPECT_GT(needed.height(), TextHeightOf(l->TextFont())) << "wrapped onto more than one line";
  l->SetFrameWidth(1);
  // With frame width 1 the rectangle is (1, 1, 200-2, 50-2).
  EXPECT_EQ(l->ValueRect(), QRect(1, 1, 198, 48));
  l->SetWidth(1);
  l->SetHeight(1);
  l->SetFrameWidth(20);
  // A 1 x 1 label with a frame of 20 would give negative sides; they stay at zero instead.
  EXPECT_EQ(l->ValueRect().size(), QSize(0, 0));
  SavePicture(sheet->grab(QRect(0, 0, 220, 60)).toImage(), "remote-label-tiny");
}

TEST_F(TPXRemoteLabelTest, newLabelSavesItsDefaults) {
  addLabel();
  EXPECT_EQ(save(),
            "PXREMOTELABEL\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "position x=0 y=0\r\n"
            "size x=200 y=50\r\n"
            "font name=\"default\" size=12 color=$20000000\r\n"
            "bckGndColor $00FFFFFF\r\n"
            "frameColor $00C0C0C0\r\n"
            "framewidth 6\r\n");
}

TEST_F(TPXRemoteLabelTest, sectionRoundTripsEveryValue) {
  expectRoundTrip(
      "PXREMOTELABEL\r\n"
      "denom \"Status\"\r\n"
      "source \"#7\"\r\n"
      "position x=20000 y=35\r\n"
      "size x=5000 y=40\r\n"
      "font name=\"DejaVu Sans\" size=0 color=$FF0000FF style=italic,underline\r\n"
      "bckGndColor $00E0FFE0\r\n"
      "frameColor $00808080\r\n"
      "framewidth 2\r\n");
}

TEST_F(TPXRemoteLabelTest, picturesAtDefaultAndChangedSettings) {
  TPXRemoteLabel* plain = addLabel("#7");
  SavePicture(plain->grab().toImage(), "remote-label-default");
  TPXRemoteLabel* l = addLabel("#7");
  l->SetTop(60);
  l->SetHeight(70);
  TPXFont f = l->GetFont();
  f.Size = 14;
  f.Bold = true;
  f.Color = 0x800000;
  l->SetFont(f);
  l->SetBckGndColor(0xE0FFE0);
  l->SetFrameColor(0x808080);
  l->SetFrameWidth(2);
  l->SetPendingText("Pumpe läuft, Druck im Sollbereich");
  l->UpdateDisplay();
  SavePicture(l->grab().toImage(), "remote-label-changed");
  // The font colour 0x800000 comes out as QColor(0, 0, 0x80), so the low byte of the stored value
  // is red and the high byte blue.
  EXPECT_EQ(l->TextColour(), QColor(0, 0, 0x80));
}

}  // namespace
