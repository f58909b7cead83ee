#pragma once

#include "project/uFileHandling.h"
#include "shell/uAppContext.h"
#include "shell/uInit.h"
#include "shell/uMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdint>

// The program as start-up builds it, on a full-HD window, with nobody there
// to answer a dialog: a benchmark times the program's work, never a wait.
inline void StartBenchProgram(TAppContext& context) {
  context.MainForm = std::make_unique<TMainForm>(context);
  Init(context, 0);
  context.FileHandling->RunDialog = [](QWidget*, const TFileDialogSettings&, QString&) { return false; };
  context.FileHandling->ShowMessage = [](QWidget*, const QString&) {};
  context.FileHandling->AskSaveChanges = [](QWidget*, const QString&) { return TSaveChangesAnswer::Discard; };
  context.MainForm->resize(1920, 1080);
  context.MainForm->show();
  QApplication::processEvents();
}

// A 20 ms timer beside the program's own work: the longest gap between its
// shots is the longest time the window did not answer.
class TTimerGapProbe {
 public:
  TTimerGapProbe() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(20);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const int64_t now = m_clock.nsecsElapsed();
      m_maxGapMs = std::max(m_maxGapMs, static_cast<double>(now - m_last) / 1e6);
      m_last = now;
    });
  }
  void Start() {
    m_clock.start();
    m_timer.start();
  }
  // The seconds since Start.
  double Stop() {
    m_timer.stop();
    return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
  }
  double MaxGapMs() const { return m_maxGapMs; }

 private:
  QElapsedTimer m_clock;
  QTimer m_timer;
  int64_t m_last = 0;
  double m_maxGapMs = 0;
};
