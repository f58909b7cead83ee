// Every instrument kind, in a spread of sizes, fonts, colours and both
// decimal separators, must look exactly like the pictures kept under
// reference/. The pictures were taken from the child-widget instruments, so
// any change to how an instrument draws itself has to reproduce them pixel
// for pixel.
//
// PULTORA_WRITE_REFERENCES=1 writes the pictures instead of comparing (only
// for a deliberate change of looks).

#include "InstrumentTestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The picture the editing layer shows of an instrument: rendered with its
// children onto a transparent image, as the edit picture does.
QImage editPicture(TPXElement* e) {
  // Starting from a transparent premultiplied image keeps every pixel the element does not paint
  // at alpha zero, so the edit picture holds only what the element and its children draw.
  QImage picture(e->size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  // An empty QRegion makes render draw the whole element at the image origin, and DrawChildren
  // brings in its child widgets as well.
  e->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return picture;
}

// The run picture is QWidget::grab turned from a pixmap into an image; the test converts it to
// ARGB32 before any comparison or save.
QImage runPicture(TPXElement* e) { return e->grab().toImage(); }

// Colour goes into the font unchanged as a 32-bit value, and bold and italic stay off unless asked
// for.
TPXFont font(const char* name, int size, uint32_t colour, bool bold = false, bool italic = false) {
  TPXFont f;
  f.Name = QString::fromLatin1(name);
  f.Size = size;
  f.Color = colour;
  f.Bold = bold;
  f.Italic = italic;
  return f;
}

void resizeTo(TPXElement* e, int w, int h) {
  e->SetWidth(w);
  e->SetHeight(h);
}

// The value is set and the display updated at once, so the following processEvents in the test
// sees the new value; the LED cases instead pair SetPendingValue with processEvents.
void showValue(TPXElement* e, double v) {
  e->SetPendingValue(v);
  e->UpdateDisplay();
}

// The inner block holds the lock only while the text fields are written, and it is released before
// UpdateDisplay runs.
void showText(TPXElement* e, const char* text) {
  {
    const auto lock = LockReceivePath();
    // The number flag is cleared and Changed is set together with the text, so all three are seen
    // as one update under the same lock.
    e->PendingIsNumber = false;
    e->PendingText = text;
    e->Changed = true;
  }
  e->UpdateDisplay();
}

// Name becomes the first part of every reference file name, so it must stay unique and unchanged
// for existing pictures to be found.
struct TPictureCase {
  const char* Name;
  // Make gets the sheet as parent and returns the built element; the test owns it from then on and
  // deletes it after its three pictures.
  std::function<TPXElement*(QWidget*)> Make;
};

// The list is built anew on each call, once per separator, and the cases with only a Create call
// record each kind's default look.
std::vector<TPictureCase> pictureCases() {
  return {
      // Numeric display.
      {"numeric-default", [](QWidget* s) { return CreateNumericDisp(s); }},
      {"numeric-caption-unit",
       [](QWidget* s) {
         // The static_cast assumes CreateNumericDisp returns a TPXNumericDisp; nothing checks this
         // at runtime.
         auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(s));
         d->SetDenom("Temp");
         d->SetShowName(true);
         d->SetUnit("°C");
         d->SetShowUnit(true);
         resizeTo(d, 260, 60);
         // The same value is drawn under both separators, which is why each reference name carries
         // comma or point.
         showValue(d, 3.14159);
         return d;
       }},
      {"numeric-source-font",
       [](QWidget* s) {
         auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(s));
         d->SetSource("#3*2");
         d->SetShowSource(true);
         d->SetFont(font("DejaVu Sans", 12, 0x0000FF, true));
         d->SetBckGndColor(0xE0FFFF);
         d->SetFrameColor(0x404040);
         d->SetFrameWidth(3);
         d->SetDecimal(3);
         d->SetFixedDecimal(true);
         showValue(d, -12.5);
         return d;
       }},
      {"numeric-elided-caption",
       [](QWidget* s) {
         auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(s));
         d->SetDenom("Vorlauftemperatur");
         d->SetShowName(true);
         // A long caption in only 150 pixels of width records how the caption is drawn when it
         // does not fit.
         resizeTo(d, 150, 40);
         showValue(d, 1234.5);
         return d;
       }},
      {"numeric-overflow",
       [](QWidget* s) {
         auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(s));
         d->SetDenom("Druck");
         d->SetShowName(true);
         // At 70 by 36 pixels neither caption nor the value 123456.75 fits, so this picture
         // records the overflow drawing.
         resizeTo(d, 70, 36);
         showValue(d, 123456.75);
         return d;
       }},
      {"numeric-large-serif",
       [](QWidget* s) {
         auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(s));
         d->SetFont(font("DejaVu Serif", 28, 0x008000, false, true));
         d->SetFrameWidth(10);
         resizeTo(d, 380, 110);
         showValue(d, 0.0625);
         return d;
       }},
      {"numeric-default-colour",
       [](QWidget* s) {
         auto* d = static_cast<TPXNumericDisp*>(CreateNumericDisp(s));
         d->SetFont(font("default", 0, kDefaultFontColor));
         d->SetFrameWidth(0);
         showValue(d, 7);
         return d;
       }},

      // Analog gauge.
      {"gauge-default", [](QWidget* s) { return CreateAnalogDisp(s); }},
      {"gauge-caption-labels",
       [](QWidget* s) {
         auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(s));
         g->SetDenom("Drehzahl");
         g->SetShowName(true);
         g->SetUnit("U/min");
         g->SetShowUnit(true);
         g->SetSource("#1");
         g->SetShowSource(true);
         g->SetScaleLabeling(true);
         g->SetMinScale(0);
         // With a scale of 0 to 1 the value 0.42 places the needle at 42 percent of the range.
         g->SetMaxScale(1);
         g->SetSpacing(4);
         resizeTo(g, 320, 110);
         showValue(g, 0.42);
         return g;
       }},
      {"gauge-colours-thick",
       [](QWidget* s) {
         auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(s));
         g->SetScaleBckGndColor(0x202020);
         g->SetScaleColor(0x00FFFF);
         g->SetNeedleColor(0x00FF00);
         g->SetBckGndColor(0x800000);
         g->SetFrameColor(0x0000C0);
         g->SetFrameWidth(2);
         g->SetThickness(5);
         g->SetSubThickness(1);
         g->SetSpacing(10);
         g->SetSubspacing(2);
         g->SetScaleLabeling(true);
         // With a scale of -50 to 50 the value 12.5 lies at (12.5 + 50) / 100 = 62.5 percent of
         // the range.
         g->SetMinScale(-50);
         g->SetMaxScale(50);
         g->SetDecimal(1);
         resizeTo(g, 420, 80);
         showValue(g, 12.5);
         return g;
       }},
      {"gauge-small",
       [](QWidget* s) {
         auto* g = static_cast<TPXAnalogDisp*>(CreateAnalogDisp(s));
         resizeTo(g, 60, 30);
         showValue(g, 80);
         return g;
       }},

      // LED.
      {"led-off", [](QWidget* s) { return CreateLed(s); }},
      {"led-on-caption",
       [](QWidget* s) {
         auto* l = static_cast<TPXled*>(CreateLed(s));
         l->SetDenom("Pumpe");
         l->SetSource("#4");
         l->SetShowDenom(true);
         l->SetShowSource(true);
         resizeTo(l, 120, 60);
         // Only event processing follows the pending value here, with no UpdateDisplay, so the
         // picture shows what that processing draws.
         l->SetPendingValue(1);
         QCoreApplication::processEvents();
         return l;
       }},
      {"led-colour-font",
       [](QWidget* s) {
         auto* l = static_cast<TPXled*>(CreateLed(s));
         l->SetLedColor(0x0000FF);
         l->SetDenom("Alarm");
         l->SetShowDenom(true);
         l->SetFont(font("DejaVu Sans", 14, 0xFFFFFF, true));
         l->SetFrameWidth(2);
         l->SetFrameColor(0x000000);
         resizeTo(l, 90, 90);
         l->SetPendingValue(0.7);
         QCoreApplication::processEvents();
         return l;
       }},

      // Remote label.
      {"remote-default", [](QWidget* s) { return CreateRemoteLabel(s); }},
      {"remote-wrapped",
       [](QWidget* s) {
         auto* r = static_cast<TPXRemoteLabel*>(CreateRemoteLabel(s));
         resizeTo(r, 160, 90);
         showText(r, "Kessel 2 meldet: Brenner auf Störung");
         return r;
       }},
      {"remote-font-colour",
       [](QWidget* s) {
         auto* r = static_cast<TPXRemoteLabel*>(CreateRemoteLabel(s));
         r->SetFont(font("DejaVu Serif", 18, 0x0000A0, true));
         r->SetBckGndColor(0xC0FFC0);
         r->SetFrameWidth(1);
         resizeTo(r, 300, 50);
         // Markup-like text, an ampersand and a comma decimal are kept in the picture exactly as
         // the label shows them.
         showText(r, "Betrieb <b>ok</b> & 1,5 bar");
         return r;
       }},

      // Push button.
      {"button-default", [](QWidget* s) { return CreateButton(s); }},
      {"button-caption-font",
       [](QWidget* s) {
         auto* b = static_cast<TPXButton*>(CreateButton(s));
         b->SetDenom("Start");
         b->SetSource("#7");
         b->SetShowDenom(true);
         b->SetShowSource(true);
         b->SetFont(font("DejaVu Sans", 14, 0x000080, true));
         b->SetFrameWidth(3);
         resizeTo(b, 180, 70);
         // Button cases set no value; only caption, font, frame and size vary.
         return b;
       }},
      {"button-wide-frame",
       [](QWidget* s) {
         auto* b = static_cast<TPXButton*>(CreateButton(s));
         b->SetDenom("Stopp");
         b->SetShowDenom(true);
         b->SetFrameWidth(12);
         b->SetFrameColor(0x0000FF);
         resizeTo(b, 140, 60);
         return b;
       }},

      // String sender.
      {"sender-default", [](QWidget* s) { return CreateStringSend(s); }},
      {"sender-caption-text",
       [](QWidget* s) {
         auto* t = static_cast<TPXStringSend*>(CreateStringSend(s));
         t->SetDenom("Sollwert");
         t->SetShowName(true);
         t->SetSource("#2");
         t->SetShowSource(true);
         t->SetFont(font("DejaVu Sans", 12, 0x800000));
         t->SetEditBackColor(0xE0E0FF);
         // The edit text always uses a comma, so under the point separator the picture records it
         // unchanged.
         t->SetEditText("21,5");
         resizeTo(t, 240, 70);
         return t;
       }},
      {"sender-large",
       [](QWidget* s) {
         auto* t = static_cast<TPXStringSend*>(CreateStringSend(s));
         t->SetFrameWidth(2);
         resizeTo(t, 300, 90);
         t->SetEditText("Hallo");
         return t;
       }},
  };
}

QString referenceDir() { return QStringLiteral(PULTORA_PICTURE_REFERENCE_DIR); }

// The fixture adds nothing to TInstrumentTest, which supplies the sheet every element is built on.
class TInstrumentPictureTest : public TInstrumentTest {};

// Pixels that differ, and where the first one lies.
int differingPixels(const QImage& a, const QImage& b, QPoint& first) {
  // Both images are read with the size of a, so the caller must check sizes first; first is
  // written only at the first difference in row-major order and left untouched when none differ.
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        if (count++ == 0) first = QPoint(x, y);
      }
  return count;
}

TEST_F(TInstrumentPictureTest, everyInstrumentLooksAsItsReference) {
  // Writing is on only when the variable is exactly 1; qEnvironmentVariableIntValue gives 0 when
  // it is unset or not a number.
  const bool write = qEnvironmentVariableIntValue("PULTORA_WRITE_REFERENCES") == 1;
  if (write) QDir().mkpath(referenceDir());
  // Every case runs twice, comma first and then point, with the separator set before that pass's
  // elements are built.
  for (const char separator : {',', '.'}) {
    SetDecimalSeparator(separator);
    const QString sep = separator == ',' ? QStringLiteral("comma") : QStringLiteral("point");
    for (const TPictureCase& c : pictureCases()) {
      TPXElement* e = c.Make(sheet.get());
      // Each element is placed at 10,10 and raised, and pending events are processed before any
      // picture is taken.
      e->SetLeft(10);
      e->SetTop(10);
      e->raise();
      QCoreApplication::processEvents();
      struct TMode {
        const char* Name;
        std::function<QImage()> Take;
      };
      // Run must come first, because the edit and compile pictures are compared with runShot,
      // which only the run mode fills.
      const std::vector<TMode> modes = {
          {"run", [e] { return runPicture(e); }},
          {"edit", [e] { return editPicture(e); }},
          {"compile",
           [e] {
             // The compile state is cleared right after the grab, so the element is in its normal
             // state again before it is deleted.
             e->ShowCompileState();
             QImage shown = runPicture(e);
             e->ClearCompileState();
             return shown;
           }},
      };
      QImage runShot;
      for (const TMode& m : modes) {
        // A name such as numeric-default-comma-edit joins case, separator and mode, and is also
        // the reference file name without .png.
        const QString name = QStringLiteral("%1-%2-%3").arg(QLatin1String(c.Name), sep, QLatin1String(m.Name));
        SCOPED_TRACE(name.toStdString());
        const QImage shot = m.Take().convertToFormat(QImage::Format_ARGB32);
        QString file = referenceDir() + QLatin1Char('/') + name + QStringLiteral(".png");
        // A look that equals the run look is kept once, as the run picture.
        const bool sameAsRun = QByteArray(m.Name) != "run" && shot == runShot;
        if (QByteArray(m.Name) == "run") runShot = shot;
        if (write) {
          if (!sameAsRun) {
            // With PNG, quality 0 asks for the strongest compression; the picture itself is stored
            // without loss.
            ASSERT_TRUE(shot.save(file, "PNG", 0));
          }
          continue;
        }
        // An edit or compile picture that was not written because it matched run falls back to the
        // run file: section(0, -2) strips the last part, so numeric-default-comma-edit becomes
        // numeric-default-comma-run.png.
        if (!QFile::exists(file)) file = referenceDir() + QLatin1Char('/') + name.section(QLatin1Char('-'), 0, -2) + QStringLiteral("-run.png");
        const QImage reference = QImage(file).convertToFormat(QImage::Format_ARGB32);
        // A missing reference stops the whole test, not just this mode, since ASSERT leaves the
        // test body.
        ASSERT_FALSE(reference.isNull()) << "missing " << file.toStdString();
        // Sizes are checked first because differingPixels reads both images with the shot's size.
        ASSERT_EQ(shot.size(), reference.size());
        QPoint first;
        const int differing = differingPixels(shot, reference, first);
        // Only a differing picture is saved for inspection; EXPECT lets the remaining modes and
        // cases still run.
        if (differing != 0) shot.save(QStringLiteral("/tmp/pultora-picture-%1.png").arg(name));
        EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y() << "; picture in /tmp/pultora-picture-"
                                << name.toStdString() << ".png";
      }
      // The element is deleted after its three modes so elements do not pile up on the sheet and
      // cover later ones.
      delete e;
    }
  }
}

}  // namespace
