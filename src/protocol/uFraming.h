#pragma once

#include <string_view>

// Cuts "#...;" candidates out of received bytes. Both framers map control
// characters to blanks first and report the mapped characters for the
// terminal echo; neither allocates.

// Byte stream of a serial line: a candidate may span any number of reads.
class TStreamFramer {
 public:
  static constexpr int kMaxMessage = 255;

  // Feeds one received byte. `echo` receives the byte as the terminal shows it
  // (control characters as blanks). Returns true when a candidate is complete;
  // Candidate() then holds it until the next call.
  bool Feed(char raw, char& echo);

  // The receiver was asked to stop: a candidate being collected is closed as
  // if ';' had arrived. Returns true when there was one (then in Candidate()).
  bool Stop();

  std::string_view Candidate() const { return {m_buf, static_cast<size_t>(m_len)}; }
  bool Collecting() const { return m_collecting; }
  void Reset();

 private:
  char m_buf[kMaxMessage];
  int m_len = 0;
  bool m_collecting = false;
  bool m_ready = false;
};

// One UDP datagram is framed by itself; nothing carries over.
class TDatagramFramer {
 public:
  static constexpr int kMaxMessage = 255;

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void Echo(char c) = 0;                   // every byte, mapped
    virtual void Candidate(std::string_view m) = 0;  // each "#...;" run, cut to 255
    virtual void DatagramEnd() = 0;                  // after the last byte
  };

  void Frame(std::string_view datagram, Listener& listener);

 private:
  char m_buf[kMaxMessage];
};
