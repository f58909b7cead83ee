/*
 * Tests the string sender, a line edit beside a send button that sends the edit's text as one
 * message on its output channel. A click on the button or Return in the edit sends
 * "#<channel>S<text>;" into the fixture's sent list. A flash colour tells the outcome: green when
 * the message went out, yellow when not connected, and red when the source is not a single channel
 * or the message is too long. Further tests check the layout of edit, button and caption line,
 * bounds at extreme sizes, the 255-character edit limit, and the saved section.
 */
#include "instruments/uPXStringSend.h"

#include "../common/ShownText.h"
#include "InstrumentTestUtil.h"

#include <gtest/gtest.h>

namespace {

// The three colours that lastFlash reports after a send attempt.
const QColor kGreen(0, 0x80, 0);
const QColor kYellow(0xFF, 0xFF, 0);
const QColor kRed(0xFF, 0, 0);

class TPXStringSendTest : public TInstrumentTest {
 protected:
  // BuildDependencies runs after SetSource so that the channel is resolved before any send.
  TPXStringSend* addSender(const char* source) {
    auto* s = static_cast<TPXStringSend*>(CreateStringSend(sheet.get()));
    s->SetSource(source);
    BuildDependencies();
    return s;
  }
};

TEST_F(TPXStringSendTest, newSenderIsLaidOutAsTheGeometrySays) {
  auto* s = static_cast<TPXStringSend*>(CreateStringSend(sheet.get()));
  EXPECT_EQ(s->KindNumber, 6);
  EXPECT_EQ(s->ClassTag, "PXStringSend");
  EXPECT_EQ(s->InputKind, kInputOutputChannel);
  EXPECT_FALSE(s->Displays);
  EXPECT_EQ(s->size(), QSize(200, 50));
  EXPECT_EQ(s->SendEdit->objectName(), "SendEdit");
  EXPECT_EQ(s->SendButton->objectName(), "SendButton");
  EXPECT_EQ(s->findChildren<QWidget*>().size(), 2) << "only the line edit and the button are widgets";
  // The area is the 200 x 50 element less the 6-pixel frame on each side.
  EXPECT_EQ(s->SendAreaRect(), QRect(6, 6, 188, 38));
  EXPECT_EQ(s->SendEdit->geometry(), QRect(7, 7, 149, 36));
  // The 40-pixel square button reaches one pixel past the area at its top, right and bottom edges:
  // 155+40-1 = 194 against the area's right edge of 193.
  EXPECT_EQ(s->SendButton->geometry(), QRect(155, 5, 40, 40));
  // The top-left pixel of the area is grey, not the white background colour.
  EXPECT_EQ(s->grab().toImage().pixelColor(s->SendAreaRect().left(), s->SendAreaRect().top()), QColor(0x70, 0x70, 0x70))
      << "the area is grey";
  EXPECT_FALSE(s->NameShown());
  EXPECT_EQ(s->SendEdit->text(), "");
  EXPECT_EQ(s->ArrowPicture.size(), QSize(120, 120));
  EXPECT_EQ(s->ArrowGlyph.size(), QSize(36, 36));
  EXPECT_EQ(s->SendButton->iconSize(), QSize(36, 36));
}

TEST_F(TPXStringSendTest, clickAndEnterSendTheTextUnchanged) {
  struct Case {
    QString text;
    std::string want;
  };
  // The text goes out as it is: an empty text gives "#5S;", a ';' inside is not escaped, and
  // non-ASCII characters go out as their UTF-8 bytes.
  const Case kCases[] = {
      {"Test12", "#5STest12;"},
      {"", "#5S;"},
      {"a;b", "#5Sa;b;"},
      {QString::fromUtf8("Größe"), "#5SGr\xC3\xB6\xC3\x9F" "e;"},
  };
  TPXStringSend* s = addSender("#5");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.want);
    s->SendEdit->setText(c.text);
    sent.clear();
    QTest::mouseClick(s->SendButton, Qt::LeftButton);
    s->SendEdit->setFocus();
    QTest::keyClick(s->SendEdit, Qt::Key_Return);
    // Two equal messages are expected, one from the click and one from Return.
    EXPECT_EQ(sent, (std::vector<std::string>{c.want, c.want}));
    EXPECT_EQ(s->SendEdit->text(), c.text) << "the field keeps its text";
    EXPECT_EQ(lastFlash(s), kGreen);
  }
}

TEST_F(TPXStringSendTest, notConnectedOrNoChannelSendsNothing) {
  TPXStringSend* s = addSender("#5");
  s->SendEdit->setText("Test12");
  connected = false;
  QTest::mouseClick(s->SendButton, Qt::LeftButton);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(lastFlash(s), kYellow);
  EXPECT_EQ(s->SendEdit->text(), "Test12");
  connected = true;
  // An empty source, an unfinished formula and a formula that is more than one channel all refuse
  // with red and send nothing.
  for (const char* source : {"", "#5-", "#5*2"}) {
    SCOPED_TRACE(source);
    s->SetSource(source);
    BuildDependencies();
    QTest::mouseClick(s->SendButton, Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(lastFlash(s), kRed);
  }
}

// A message is bounded by its bytes as it goes out, frame included: one
// that fits goes out whole, a longer one is refused (red) and nothing is
// sent, never a message cut short of its ';'.
TEST_F(TPXStringSendTest, aMessageTooLongToBeReceivedIsRefusedNotCut) {
  struct Case {
    const char* what;
    QString text;
    bool sent;
  };
  // The frame "#5S" plus ";" is 4 bytes. Worked through: 251 'a' gives 255 and goes out, while 252
  // gives 256 and is refused. 250 'a' and one 'ä' of 2 bytes give 256 and are refused, 248 'a' and
  // one '€' of 3 bytes give 255 and go out, and 250 'a' and one '€' give 257 and are refused.
  const QString a251(251, QLatin1Char('a'));
  const Case kCases[] = {
      {"255 bytes", a251, true},
      {"256 bytes", a251 + QLatin1Char('a'), false},
      {"251 characters, one of two bytes", a251.left(250) + QChar(0x00E4), false},
      {"249 characters, one of three bytes", a251.left(248) + QChar(0x20AC), true},
      {"251 characters, one of three bytes", a251.left(250) + QChar(0x20AC), false},
  };
  TPXStringSend* s = addSender("#5");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    s->SendEdit->setText(c.text);
    sent.clear();
    QTest::mouseClick(s->SendButton, Qt::LeftButton);
    if (c.sent) {
      const QByteArray bytes = c.text.toUtf8();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], "#5S" + std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())) + ";");
      // Every case that goes out is built to land exactly on the 255-byte limit.
      EXPECT_EQ(sent[0].size(), 255u);
      EXPECT_EQ(lastFlash(s), kGreen);
    } else {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(lastFlash(s), kRed);
    }
  }
}

TEST_F(TPXStringSendTest, captionLineMovesTheSendAreaDown) {
  TPXStringSend* s = addSender("#9");
  s->SetShowName(true);
  EXPECT_TRUE(s->NameShown()) << "shown, though the name is empty";
  EXPECT_EQ(Shown(s, "NameLabel"), "");
  const int n = TextHeightOf(s->font());
  EXPECT_EQ(s->NameHeight, n);
  // The caption starts 6 pixels right of and 3 below the frame's inner corner. The send area
  // begins 5 pixels below the caption and still ends 6 above the bottom; for n = 17 that gives (6,
  // 28, 188, 16).
  EXPECT_EQ(s->NameRect(), QRect(12, 9, 182, n));
  EXPECT_EQ(s->SendAreaRect(), QRect(6, 6 + n + 5, 188, 50 - (6 + n + 5) - 6));
  s->SetDenom("Text");
  s->SetShowSource(true);
  EXPECT_EQ(Shown(s, "NameLabel"), "Text => #9");
  s->SetShowName(false);
  // Without the name, the source part keeps its "=> " prefix.
  EXPECT_EQ(Shown(s, "NameLabel"), "=> #9");
  s->SetShowSource(false);
  EXPECT_FALSE(s->NameShown());
  EXPECT_EQ(s->SendAreaRect(), QRect(6, 6, 188, 38));
}

TEST_F(TPXStringSendTest, hugeOrTinySenderKeepsItsPictureBounded) {
  TPXStringSend* s = addSender("#9");
  s->SetHeight(kMaxExtent);
  // At the largest height the arrow glyph stops growing at kMaxGlyph.
  EXPECT_EQ(s->ArrowGlyph.width(), TPXStringSend::kMaxGlyph);
  s->SetHeight(1);
  s->SetWidth(1);
  // With no room left, the glyph is dropped and the edit shrinks to nothing rather than to a
  // negative size.
  EXPECT_TRUE(s->ArrowGlyph.isNull());
  EXPECT_EQ(s->SendEdit->size(), QSize(0, 0));
}

TEST_F(TPXStringSendTest, editTextIsCutToOneMessage) {
  TPXStringSend* s = addSender("#9");
  // The setter and direct typing are both cut at 255 characters.
  s->SetEditText(std::string(300, 'x'));
  EXPECT_EQ(s->GetEditText().size(), 255u);
  s->SendEdit->setText(QString(300, 'y'));
  EXPECT_EQ(s->SendEdit->text().size(), 255);
}

TEST_F(TPXStringSendTest, newSenderSavesItsDefaults) {
  // The default edit background is read from the sender rather than written here, so the expected
  // text follows whatever it is.
  auto* s = static_cast<TPXStringSend*>(CreateStringSend(sheet.get()));
  EXPECT_EQ(save(),
            "PXSTRINGSEND\r\n"
            "denom \"\"\r\n"
            "source \"\"\r\n"
            "showName false\r\n"
            "showSource false\r\n"
            "position x=0 y=0\r\n"
            "size x=200 y=50\r\n"
            "font name=\"default\" size=0 color=$20000000\r\n"
            "bckGndColor $00FFFFFF\r\n"
            "editBackColor " +
                ColorToText(s->EditBackColor) +
                "\r\n"
                "frameColor $00C0C0C0\r\n"
                "framewidth 6\r\n"
                "edittext \"\"\r\n");
}

TEST_F(TPXStringSendTest, sectionRoundTripsEveryValue) {
  expectRoundTrip(
      "PXSTRINGSEND\r\n"
      "denom \"Text\"\r\n"
      "source \"#9\"\r\n"
      "showName true\r\n"
      "showSource true\r\n"
      "position x=270 y=5\r\n"
      "size x=130 y=40\r\n"
      "font name=\"DejaVu Sans Mono\" size=11 color=$00800000 style=italic\r\n"
      "bckGndColor $00F0F0F0\r\n"
      "editBackColor $00E0FFFF\r\n"
      "frameColor $00808080\r\n"
      "framewidth 4\r\n"
      "edittext \"Hallo; Welt\"\r\n");
}

TEST_F(TPXStringSendTest, picturesAtDefaultAndChangedSettings) {
  TPXStringSend* plain = addSender("#9");
  SavePicture(plain->grab().toImage(), "string-send-default");
  TPXStringSend* s = addSender("#9");
  s->SetTop(60);
  s->SetWidth(260);
  s->SetHeight(70);
  s->SetDenom("Befehl");
  s->SetShowName(true);
  s->SetShowSource(true);
  s->SetEditText("Test12");
  s->SetEditBackColor(0xE0FFFF);
  s->SetBckGndColor(0xF0F0F0);
  s->SetFrameWidth(4);
  TPXFont f = s->GetFont();
  f.Size = 12;
  f.Color = 0x800000;
  s->SetFont(f);
  SavePicture(s->grab().toImage(), "string-send-changed");
  // 0xE0FFFF gives red FF, green FF, blue E0, with the low byte as red as in the other colour
  // values.
  EXPECT_EQ(s->SendEdit->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
}

}  // namespace
