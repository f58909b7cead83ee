#include "uTerminal.h"

#include "uConvert.h"

namespace {

bool isTypeLetter(char c) { return c == 'F' || c == 'S'; }

}  // namespace

TTerminal::TTerminal() {
  // Texts keep their storage for the whole run, so a string message never
  // allocates on the receive path.
  for (TKanal& channel : Channels) channel.Text.reserve(kMaxMessage);
  ClearChannels();
}

bool TTerminal::Decoder(std::string_view Msg, bool& Forwarded) {
  Forwarded = false;
  const std::size_t L = Msg.size();
  // No framer hands on more than 255 characters; a longer text cannot be a
  // message, and refusing it keeps every stored text within its reserve.
  if (L < 2 || L > static_cast<std::size_t>(kMaxMessage)) return false;
  if (Msg[0] != '#' || Msg[L - 1] != ';') return false;

  // The type letter sits right after one to three channel digits. The last
  // character is the ';', so a letter found here always lies inside the text.
  std::size_t D = 0;
  for (std::size_t digits = 1; digits <= 3; ++digits) {
    if (digits + 1 < L && isTypeLetter(Msg[digits + 1])) {
      D = digits;
      break;
    }
  }
  if (D == 0) return false;

  int C = 0;
  for (std::size_t i = 1; i <= D; ++i) {
    const char c = Msg[i];
    if (c < '0' || c > '9') return false;
    C = C * 10 + (c - '0');
  }

  Forwarded = true;
  if (C == 0) {
    // Channel 0 is the console: type letter and payload go there unchanged.
    if (m_client != nullptr && m_client->ConsoleActive()) {
      m_client->ConsoleWrite(Msg.substr(D + 1, L - D - 2));
    } else {
      Forwarded = false;
    }
    return true;
  }

  TKanal& channel = Channels[C];
  const std::string_view payload = Msg.substr(D + 2, L - D - 3);
  if (Msg[D + 1] == 'F') {
    double value = 0;
    if (!ParseReal(payload, value)) {
      Forwarded = false;
      return false;
    }
    channel.Value = value;
    Forwarded = false;
    if (m_client == nullptr) return true;
    for (int i = 0; i < channel.Triggers.Count(); ++i) {
      m_client->Calculate(channel.Triggers[i]);
      Forwarded = true;
    }
  } else {
    channel.Text.assign(payload);
    Forwarded = false;
    if (m_client == nullptr) return true;
    for (int i = 0; i < channel.Triggers.Count(); ++i) {
      m_client->StringInput(channel.Triggers[i]);
      Forwarded = true;
    }
  }
  return true;
}

void TTerminal::ClearChannels() {
  for (TKanal& channel : Channels) {
    channel.Value = 0;
    channel.Triggers.Clear();
  }
}

void TTerminal::ClearTriggers() {
  for (TKanal& channel : Channels) channel.Triggers.Clear();
}

void TTerminal::AddTrigger(int Channel, TElementCore* Instrument) {
  if (Channel < 0 || Channel >= kChannelCount || Instrument == nullptr) return;
  TPtrList<TElementCore>& triggers = Channels[Channel].Triggers;
  if (!triggers.Contains(Instrument)) triggers.Append(Instrument);
}

void TTerminal::Connect() {
  if (!m_host || Connected.load() || m_connecting) return;
  m_connecting = true;
  // Compile-state colours are never shown while connected.
  m_host->ClearCompileStateAll();
  m_host->ShowConnectionState(TConnectionState::Connecting);
  m_host->BeginConnectAll();
  ContinueConnect();
}

void TTerminal::ContinueConnect() {
  const TConnectProgress step = m_host->ConnectAllStep();
  if (step == TConnectProgress::Pending) {
    // The loop asks again in 10 ms; the window goes on meanwhile.
    m_host->SetLoopTimer(true);
    return;
  }
  FinishConnect(step == TConnectProgress::Connected);
}

void TTerminal::FinishConnect(bool opened) {
  Connected.store(opened);
  m_connecting = false;
  m_host->ShowViewStatus();
  if (opened) {
    m_host->StartReceiveAll();
    m_host->SetRefreshTimer(true);
    m_host->StreamStartAll();
    m_host->ShowConnectionState(TConnectionState::Connected);
    m_host->SetLoopTimer(true);
  } else {
    m_host->SetLoopTimer(false);
    m_host->SetRefreshTimer(false);
    m_host->StreamStopAll();
    m_host->ShowConnectionState(TConnectionState::Disconnected);
  }
}

void TTerminal::Disconnect() {
  if (!m_host) return;
  if (m_connecting) {
    // An attempt that waits for the network ends at once, as a failed one.
    m_host->CancelConnectAll();
    FinishConnect(false);
    return;
  }
  if (!Connected.load()) return;
  m_host->DisconnectAll();
  Connected.store(false);
  m_host->SetLoopTimer(false);
  m_host->SetRefreshTimer(false);
  m_host->StreamStopAll();
  // No thread decodes any more: this pass shows the last values.
  m_host->RefreshInstruments();
  m_host->ShowConnectionState(TConnectionState::Disconnected);
  m_host->ShowViewStatus();
  m_host->ShowReceived();
}

void TTerminal::LoopPass() {
  if (!m_host) return;
  if (m_connecting) {
    ContinueConnect();
    return;
  }
  if (!Connected.load()) return;
  m_host->ShowReceived();
  if (m_host->AnyConnectionLost()) {
    Disconnect();
    m_host->ConnectionWasLost();
  }
}

bool TTerminal::Send(std::string_view text) {
  return m_host && Connected.load() && FitsMessage(text) && m_host->SendAll(text);
}
