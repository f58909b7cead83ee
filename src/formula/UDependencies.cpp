/*
 * Connects decoded channel data to instrument formulas. Calculate either evaluates a formula at
 * once or, inside a batch, queues it on a list threaded through the instruments, and EndBatch
 * evaluates that list in the order of first marking. Rebuild recompiles every instrument and
 * registers it as a trigger on each channel its source names, under the terminal's decode lock.
 */
#include "UDependencies.h"

#include <mutex>

#include "UElementCore.h"
#include "protocol/uDiagLog.h"

void TRecalc::Calculate(TElementCore* instrument) {
  if (!instrument || !instrument->SourceValid || instrument->InputKind != kInputFormula) {
    DiagLog::WriteLine("Calculate:Exit");
    return;
  }
  if (!m_inBatch || instrument->EveryValue) {
    evaluate(instrument);
    return;
  }
  // m_dirty turns a second number for the same instrument within one batch into a no-op, so each
  // instrument is listed at most once.
  if (instrument->m_dirty) return;
  instrument->m_dirty = true;
  instrument->m_nextDirty = nullptr;
  (m_lastDirty ? m_lastDirty->m_nextDirty : m_firstDirty) = instrument;
  m_lastDirty = instrument;
}

void TRecalc::EndBatch() {
  m_inBatch = false;
  // The list is detached before any evaluation, and each instrument's link and flag are reset, so
  // every one can be marked again in the next batch.
  TElementCore* next = m_firstDirty;
  m_firstDirty = m_lastDirty = nullptr;
  while (TElementCore* instrument = next) {
    next = instrument->m_nextDirty;
    instrument->m_nextDirty = nullptr;
    instrument->m_dirty = false;
    evaluate(instrument);
  }
}

void TRecalc::evaluate(TElementCore* instrument) {
  // The flat program unless a trace listens, which only the token walk writes.
  const double value = !instrument->Program.Empty() && !DiagLog::Active()
                           ? TInterpreter::Run(instrument->Program, m_stack, m_terminal)
                           : TInterpreter::Interpret(instrument->Postfix, m_stack, m_terminal);
  instrument->SetPendingValue(value);
}

void TRecalc::StringInput(TElementCore* instrument) {
  if (!instrument || !instrument->SourceValid || instrument->InputKind != kInputTextChannel) return;
  if (instrument->SourceChannels.Count() < 1) return;
  const int channel = instrument->SourceChannels[0];
  if (channel < 0 || channel >= TTerminal::kChannelCount) return;
  instrument->SetPendingText(m_terminal.Channels[channel].Text);
}

bool TRecalc::ConsoleActive() const { return m_console && m_console->Active(); }

void TRecalc::ConsoleWrite(std::string_view text) {
  if (m_console) m_console->Write(text);
}

void TRecalc::Rebuild(const std::vector<TElementCore*>& instruments) {
  // No message may be decoded against half-built trigger lists.
  std::scoped_lock lock(m_terminal.DecodeLock);
  m_terminal.ClearTriggers();
  for (TElementCore* instrument : instruments) {
    if (!instrument) continue;
    instrument->Compile();
    if (!instrument->SourceValid) continue;
    switch (instrument->InputKind) {
      case kInputFormula:
        for (int32_t channel : instrument->SourceChannels.Items()) m_terminal.AddTrigger(channel, instrument);
        break;
      case kInputTextChannel:
      case kInputOutputChannel:
        // Compile leaves these kinds valid only with exactly one channel, so index 0 exists.
        m_terminal.AddTrigger(instrument->SourceChannels[0], instrument);
        break;
      default:
        break;
    }
  }
}
