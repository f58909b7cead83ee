#pragma once

#include "formula/UDependencies.h"
#include "formula/UInterpreter.h"
#include "project/uFileLoader.h"
#include "protocol/uTerminal.h"
#include "protocol/uViewQueue.h"

#include <QStringList>
#include <QTime>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class TCons;
class TCopyPaste;
class TFileHandling;
class TFormAbout;
class TMainForm;
class TSheetSelect;
class TTerm;

// A memory size as the run page tells it: whole MiB below a GiB, GiB with
// one decimal from there on, in the program's decimal separator.
QString MemorySizeText(std::size_t bytes);

// The objects that live for the whole run, made once in main and handed to
// whoever needs them, in place of scattered globals. Members are destroyed in
// reverse order: the windows (and with them every instrument) go before the
// terminal whose trigger lists the instruments leave on destruction.
class TAppContext : public TConnectionHost {
 public:
  TAppContext();
  ~TAppContext() override;
  TAppContext(const TAppContext&) = delete;
  TAppContext& operator=(const TAppContext&) = delete;

  bool Connected() const { return Terminal.Connected.load(); }
  void Connect() { Terminal.Connect(); }
  // The user's disconnect (button, mode change, New, Open, closing): also
  // ends the wait for a lost device.
  void Disconnect();
  // The terminal view's port: 1 for the first port of the list, 0 for none.
  void SetTerminalPort(int index);

  // TConnectionHost
  bool ConnectAll() override;
  void BeginConnectAll() override;
  TConnectProgress ConnectAllStep() override;
  void CancelConnectAll() override;
  void DisconnectAll() override;
  void StartReceiveAll() override;
  bool AnyConnectionLost() override;
  bool SendAll(std::string_view text) override;
  void ClearCompileStateAll() override;
  void StreamStartAll() override;
  void StreamStopAll() override;
  void RefreshInstruments() override;
  void SetRefreshTimer(bool enabled) override;
  void SetLoopTimer(bool enabled) override;
  void ShowConnectionState(TConnectionState state) override;
  void ConnectionWasLost() override;

  // The status box's tooltip, one line per problem the user can act on.
  QString StatusToolTip() const;
  // Puts StatusToolTip on the status box; whoever adds lines calls it when
  // they change.
  void UpdateStatusToolTip();
  // After a lost device (serial or TCP), with "Automatisch neu verbinden" on:
  // the connection is tried again once a second until it stands, the user
  // disconnects or changes the mode. Meanwhile the run page keeps saying how
  // the device was lost and since when; the attempts' own reasons go to the
  // line's tooltip.
  static constexpr int kKeptAttemptReasons = 5;
  bool WaitingForDevice() const { return m_waitingForDevice; }
  void StopWaitingForDevice();

  // One tick of the refresh pass: shows pending values, blinks Alive and
  // brings the ports' live figures up to date.
  void RefreshPass();
  // Why the connection failed or was lost: the first port with a reason, or
  // empty. Kept until the next successful connect.
  QString ConnectFailure() const;
  // The ports' live figures at the moment nowMs (a steady millisecond
  // clock): rates from the change of each port's counters since the last
  // call, totals of what was not understood or was dropped. Shown on the run
  // page and in the status tooltip while connected. GUI thread.
  void UpdatePortFigures(int64_t nowMs);
  // The figures' lines for the tooltip, as the last update made them.
  const QStringList& PortFigures() const { return m_figureLines; }
  // The redraw rate ("Bildrate"): RefreshTimer's interval in ms. Alive
  // keeps blinking every kBlinkMs whatever the rate.
  static constexpr int kBlinkMs = 400;
  void SetRefreshInterval(int ms);
  int RefreshInterval() const { return RefreshTimer.interval(); }
  // What goes wrong out of sight while connected (a recorder's file failed,
  // values were lost), one line each, handed to the window's status box.
  QStringList RunProblems() const;
  void ShowRunProblems();

  // The terminal and console views: show what the receive threads handed
  // over since the last call, and recolour the views' status boxes after the
  // connection state changed.
  void ShowReceived() override;
  void ShowViewStatus() override;

  TTerminal Terminal;
  TUPNStack Stack;
  TRecalc Recalc{Terminal, Stack};
  bool BlinkState = false;

  // The terminal and console views. The queue carries what the receive
  // threads hand to them; TTerm and TCons are made by Init with their sheets.
  TViewQueue ViewQueue;
  std::unique_ptr<TTerm> Term;
  std::unique_ptr<TCons> Cons;

  // Enabled while connected; starts disabled.
  QTimer RefreshTimer;
  // The connected loop: one pass about every 10 ms while connected.
  QTimer LoopTimer;
  // One attempt a second while waiting for a lost device.
  QTimer ReconnectTimer;
  // Weighs the project against its file once an edit is complete.
  QTimer ProjectCheckTimer;

  // The project-file loader with the sections of every port and instrument class.
  TFileLoad FileLoad;
  std::unique_ptr<TCopyPaste> ElementClipboard;
  std::unique_ptr<TFileHandling> FileHandling;

  std::unique_ptr<TMainForm> MainForm;
  std::unique_ptr<TSheetSelect> SheetSelect;
  std::unique_ptr<TFormAbout> FormAbout;

 private:
  void RefreshTick();
  void ReconnectTick();
  // Puts the state, the failure line and the tooltip on the window.
  void ShowStateOnForm(TConnectionState state, bool waiting);
  // The failure line while a lost device is waited for, with the later
  // attempts' reasons as further lines.
  QString WaitingReason() const;
  int m_ticksPerBlink = 1;
  int m_tick = 0;
  bool m_waitingForDevice = false;
  QString m_lostReason;
  QTime m_lostSince;
  QStringList m_attemptReasons;

  struct TFigureSample {
    uint64_t Messages = 0;
    uint64_t Bytes = 0;
    int64_t AtMs = 0;
  };
  std::map<const void*, TFigureSample> m_lastFigures;
  QStringList m_figureLines;
};
