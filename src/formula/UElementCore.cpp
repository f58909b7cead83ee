#include "UElementCore.h"

#include "UParser.h"

TElementCore::TElementCore() {
  // A received text fits into this capacity, so storing it on the receive
  // thread never allocates.
  PendingText.reserve(kMaxSource);
}

// The value is published by the release store of Changed: a reader that sees
// Changed set with acquire also sees the value. Sequentially consistent stores
// would put a full fence into every evaluation on the receive path.
void TElementCore::SetPendingValue(double V) {
  PendingValue.store(V, std::memory_order_relaxed);
  PendingIsNumber.store(true, std::memory_order_relaxed);
  Changed.store(true, std::memory_order_release);
}

void TElementCore::SetPendingText(std::string_view T) {
  PendingText.assign(T.data(), T.size());
  PendingIsNumber.store(false, std::memory_order_relaxed);
  Changed.store(true, std::memory_order_release);
}

void TElementCore::Compile() {
  // The postfix list points into Tokens: it goes first, whatever the input kind.
  Program.Clear();
  Postfix.clear();
  Tokens.clear();
  SourceChannels.Clear();

  std::string_view source(Source);
  if (source.size() > static_cast<std::size_t>(kMaxSource)) source = source.substr(0, kMaxSource);
  const TLexer::Result r = TLexer::Tokenise(source, Tokens, SourceChannels);
  SourceValid = r.Ok;
  SourceEmpty = r.Empty;

  switch (InputKind) {
    case kInputFormula:
      if (SourceValid) SourceValid = TParser::Parse(Tokens, Postfix);
      if (SourceValid) Program.Build(Postfix);
      break;
    case kInputTextChannel:
    case kInputOutputChannel:
      if (SourceValid && (Tokens.size() != 1 || SourceChannels.Count() != 1)) SourceValid = false;
      break;
    default:
      break;
  }
}
