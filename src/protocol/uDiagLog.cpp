/*
 * Gathers text pieces into one shared partial line under a mutex and hands each finished line to
 * the attached sink. With no sink attached, every call returns before taking the lock and the text
 * is dropped. Write only extends the partial line; WriteLine and EndLine flush it.
 */
#include "uDiagLog.h"

#include <atomic>
#include <mutex>
#include <string>

namespace DiagLog {
std::atomic<TDiagSink*> g_sink{nullptr};
}  // namespace DiagLog

using DiagLog::g_sink;

namespace {
// Writers may be several receive threads; the partial line is shared state.
std::mutex g_lineLock;
std::string g_partial;

}  // namespace

namespace DiagLog {

void Prepare() {
  std::scoped_lock lock(g_lineLock);
  g_partial.clear();
}

void SetSink(TDiagSink* sink) { g_sink.store(sink); }


void WriteLine(std::string_view text) {
  TDiagSink* sink = g_sink.load();
  if (!sink) return;
  std::scoped_lock lock(g_lineLock);
  // With nothing pending the text goes to the sink as it is, without a copy into the partial line.
  if (g_partial.empty()) {
    sink->Line(text);
  } else {
    g_partial.append(text);
    sink->Line(g_partial);
    g_partial.clear();
  }
}

void WriteLine(std::string_view a, std::string_view b) {
  TDiagSink* sink = g_sink.load();
  if (!sink) return;
  std::scoped_lock lock(g_lineLock);
  g_partial.append(a);
  g_partial.append(b);
  sink->Line(g_partial);
  g_partial.clear();
}

void Write(std::string_view text) {
  if (!g_sink.load()) return;
  std::scoped_lock lock(g_lineLock);
  g_partial.append(text);
}

void EndLine() {
  TDiagSink* sink = g_sink.load();
  if (!sink) return;
  std::scoped_lock lock(g_lineLock);
  sink->Line(g_partial);
  g_partial.clear();
}

}  // namespace DiagLog
