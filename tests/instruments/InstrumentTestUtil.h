#pragma once

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "instruments/uPXAnalogDisp.h"
#include "instruments/uPXButton.h"
#include "instruments/uPXControls.h"
#include "instruments/uPXNumericDisp.h"
#include "instruments/uPXRemoteLabel.h"
#include "instruments/uPXStringSend.h"
#include "instruments/uPXled.h"
#include "protocol/uConvert.h"
#include "protocol/uTerminal.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// A real receive path (channel table, decoder, recalculation) that the
// instruments under test are registered in, as at run time.
struct TTestReceivePath {
  TTestReceivePath() : recalc(*terminal, stack) {
    terminal->SetClient(&recalc);
    SetReceivePath(terminal.get(), &recalc);
  }
  ~TTestReceivePath() { SetReceivePath(nullptr, nullptr); }

  // Decodes one message as a receive thread does, under the decode lock.
  bool Receive(std::string_view msg) {
    std::scoped_lock lock(terminal->DecodeLock);
    bool forwarded = false;
    terminal->Decoder(msg, forwarded);
    return forwarded;
  }

  // Decodes the messages of one read as a port's receive thread does: one
  // batch under one hold of the decode lock.
  void ReceiveBatch(std::initializer_list<std::string_view> messages) {
    std::scoped_lock lock(terminal->DecodeLock);
    terminal->BeginBatch();
    for (std::string_view msg : messages) {
      bool forwarded = false;
      terminal->Decoder(msg, forwarded);
    }
    terminal->EndBatch();
  }

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  TUPNStack stack;
  TRecalc recalc;
};

// Writes a picture next to the other test pictures, for a look by eye.
inline void SavePicture(const QImage& image, const char* name) {
  image.save(QString("/tmp/pultora-%1.png").arg(name));
}

// A sheet with the project-file sections of every instrument class and a
// real receive path: the ground the instrument tests stand on. Saves and
// loads through the real sections; captures what the senders send.
class TInstrumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDecimalSeparator(',');
    sheet = std::make_unique<QWidget>();
    sheet->resize(640, 400);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    for (const auto build : {&BuildAnalogDispSection, &BuildNumericDispSection, &BuildRemoteLabelSection,
                             &BuildStringSendSection, &BuildButtonSection, &BuildLedSection})
      build(loader, sheet.get());
    SetConnectedQuery([this] { return connected; });
    SetSendPath([this](std::string_view text) {
      if (!accepting) return false;
      sent.emplace_back(text);
      return true;
    });
  }
  void TearDown() override {
    sheet.reset();
    DisplayList().clear();
    ForgetClassFileLoadSets();
    SetConnectedQuery(nullptr);
    SetSendPath(nullptr);
    SetDecimalSeparator(',');
  }

  // Loads project text; returns what it made.
  std::vector<TPXElement*> load(std::string_view text) {
    const std::size_t before = ElementList().size();
    loader.LoadFromBytes(text);
    return {ElementList().begin() + static_cast<std::ptrdiff_t>(before), ElementList().end()};
  }

  std::string save() {
    std::vector<TFLSaveItem> items;
    for (TPXElement* e : ElementList()) items.push_back({e, e->PXFileLoadSet, e->IsChild});
    std::ostringstream out;
    EXPECT_TRUE(loader.SaveToStream(out, {}, items));
    return out.str();
  }

  // `section` with every "~" standing for the decimal separator loads in
  // both separators and saves back unchanged, and a copy through the section
  // (Duplicate) saves the same.
  void expectRoundTrip(std::string_view section) {
    for (const char separator : {',', '.'}) {
      SCOPED_TRACE(separator);
      SetDecimalSeparator(separator);
      std::string text(section);
      for (char& c : text)
        if (c == '~') c = separator;
      const auto made = load(text);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(save(), text);
      TPXElement* copy = made[0]->Duplicate();
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(copy->pos(), QPoint(0, 0));
      copy->SetLeft(made[0]->GetLeft());
      copy->SetTop(made[0]->GetTop());
      delete made[0];
      EXPECT_EQ(save(), text) << "the copy holds every value";
      delete copy;
    }
  }

  // The flash blocks a sender shows on itself, newest last.
  static QList<QWidget*> flashes(QWidget* sender) {
    return sender->findChildren<QWidget*>(QStringLiteral("AnimBlock"), Qt::FindDirectChildrenOnly);
  }
  static QColor lastFlash(QWidget* sender) {
    const QList<QWidget*> blocks = flashes(sender);
    return blocks.isEmpty() ? QColor() : blocks.back()->palette().color(QPalette::Window);
  }

  TTestReceivePath path;
  std::unique_ptr<QWidget> sheet;
  TFileLoad loader;
  bool connected = true;
  // false: the ports refuse what is sent, as with a full send queue.
  bool accepting = true;
  std::vector<std::string> sent;
};
