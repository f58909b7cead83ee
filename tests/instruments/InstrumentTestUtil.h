#pragma once

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "instruments/uPXControls.h"
#include "protocol/uTerminal.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>
#include <mutex>
#include <string_view>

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

  std::unique_ptr<TTerminal> terminal = std::make_unique<TTerminal>();
  TUPNStack stack;
  TRecalc recalc;
};

// Writes a picture next to the other test pictures, for a look by eye.
inline void SavePicture(const QImage& image, const char* name) {
  image.save(QString("/tmp/pultora-%1.png").arg(name));
}
