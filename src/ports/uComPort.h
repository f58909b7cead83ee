#pragma once

#include "uPorts.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TComThread;
class TFileLoad;
class TFLSet;

// A port on a serial device: opens it with the configured line settings,
// receives and frames the byte stream on its own thread and writes outgoing
// messages to the line.
//
// Threads: the fields and every operation belong to the GUI thread. While
// connected, a TComThread owns the device: it opens and configures it, reads
// and writes it, and is the only one to close it. Send puts the message into
// the thread's bounded queue and returns at once; the thread writes whole
// messages in order as the line takes them. A message the line has not begun
// to take within 200 ms (counted afresh on every byte the line takes) is
// dropped whole and counted; one it has begun is finished, on disconnect too
// as long as the line keeps taking it (it is left cut, and counted, only
// once the line took nothing for half a second). Send cannot know a later
// drop: it reports the message accepted, and the drop shows in the port's
// counters and RunProblems.
class TComPort : public TPXPort {
 public:
  static constexpr const char* kDefaultPort = "COM5";
  static constexpr int32_t kDefaultBaudrate = 115200;
  static constexpr int32_t kDefaultDatabit = 8;
  static constexpr char kDefaultParity = 'N';
  static constexpr int32_t kDefaultStopbit = 0;
  // Flow control: 'N' none, 'R' RTS/CTS, 'X' XON/XOFF.
  static constexpr char kDefaultFlowControl = 'N';
  // The modem lines as the system leaves them on opening: both on.
  static constexpr bool kDefaultDtr = true;
  static constexpr bool kDefaultRts = true;
  static constexpr std::size_t kMaxPortName = 255;
  // Reasons shown to the user after the port's name; translated where a
  // reason is made.
  static constexpr const char* kNoPermissionText =
      QT_TRANSLATE_NOOP("uComPort", "Keine Berechtigung – der Benutzer muss Mitglied der Gruppe „dialout“ sein");
  static constexpr const char* kLostText =
      QT_TRANSLATE_NOOP("uComPort", "Verbindung verloren – Gerät nicht mehr vorhanden");

  TComPort();
  ~TComPort() override;

  void Connect() override;
  void Disconnect() override;
  void StartReceive() override;
  bool ConnectionLost() const override;
  // False at once when the send queue is full or the line is gone.
  [[nodiscard]] bool Send(std::string_view text) override;
  std::string BoxText() const override;

  // Messages decoded since the last Connect (for measuring).
  uint64_t DecodedMessages() const;
  // Accepted messages that never reached the line whole since the last
  // Connect (Counters.SendDropped): the line took nothing in time, or a
  // disconnect left them queued or cut.
  uint64_t DroppedMessages() const;
  // Of those, messages the line had begun and a disconnect left cut.
  uint64_t CutMessages() const;
  // The drops above as lines for the status tooltip; they stay after a
  // disconnect until the next Connect.
  std::vector<std::string> RunProblems() const override;

  // The section "PXCOMPORT", registered once at start-up.
  static TFLSet& BuildSection(TFileLoad& loader);
  static const TFLSet* Section();
  // The loader owning the section goes; ports made later have none.
  static void ForgetSection();

  std::string Port = kDefaultPort;
  int32_t Baudrate = kDefaultBaudrate;
  int32_t Databit = kDefaultDatabit;
  char Parity = kDefaultParity;  // 'N', 'E', 'O', 'M' or 'S'
  int32_t Stopbit = kDefaultStopbit;  // 0: one stop bit, 2: two
  char FlowControl = kDefaultFlowControl;
  // The state DTR and RTS are set to on connect and kept at while connected;
  // with RTS/CTS the line drives RTS itself and Rts is not applied.
  bool Dtr = kDefaultDtr;
  bool Rts = kDefaultRts;

 private:
  friend class TComThread;
  std::unique_ptr<TComThread> m_thread;
  std::atomic<uint64_t> m_cutMessages{0};
};
