#pragma once

#include <atomic>
#include <string_view>

// Process-wide diagnostic log. By default every operation discards its input;
// a sink can be attached (tests, a debug build) to see the texts. Callers that
// would have to format a text first ask Active() so that the receive path pays
// nothing while no sink listens.
class TDiagSink {
 public:
  virtual ~TDiagSink() = default;
  // One call per finished line; the text holds no line end.
  virtual void Line(std::string_view text) = 0;
};

namespace DiagLog {

// Once at start-up; forgets any half-written line.
void Prepare();
void WriteLine(std::string_view text);
void WriteLine(std::string_view a, std::string_view b);
void Write(std::string_view text);
void EndLine();

// Attach (or detach with nullptr) the sink. Not thread-safe against writers:
// attach before the threads that write start, detach after they have ended.
void SetSink(TDiagSink* sink);

// Inline: the formula evaluation asks on every message.
extern std::atomic<TDiagSink*> g_sink;
inline bool Active() { return g_sink.load(std::memory_order_relaxed) != nullptr; }

}  // namespace DiagLog
