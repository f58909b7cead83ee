#pragma once

#include <string_view>

// Cuts "#...;" candidates out of received bytes. Both framers map control
// characters to blanks first and report the mapped characters for the
// terminal echo; neither allocates.
//
// Both also count the runs of received text that are no message, so that a
// device with a wrong start character or a cut datagram shows up as "not
// understood" and not as silence: text outside "#...;" counts once per run
// (from its first character up to the next '#'), and a run that a
// datagram's end cuts off counts once. Blanks (and so control characters)
// between messages are no text: a device may end each message with a line
// break.

// Byte stream of a serial line: a candidate may span any number of reads.
class TStreamFramer {
 public:
  static constexpr int kMaxMessage = 255;

  // Feeds one received byte. `echo` receives the byte as the terminal shows it
  // (control characters as blanks). Returns true when a candidate is complete;
  // Candidate() then holds it until the next '#'. Inline: a serial thread
  // calls it for every byte.
  bool Feed(char raw, char& echo) {
    // Bytes are unsigned: 0x80..0xFF are characters, only 0..31 control.
    const char c = static_cast<unsigned char>(raw) < 32 ? ' ' : raw;
    echo = c;
    if (!m_collecting) {
      if (c == '#') {
        m_buf[0] = c;
        m_len = 1;
        m_collecting = true;
        m_inStray = false;
      } else if (c != ' ' && !m_inStray) {
        m_inStray = true;
        ++m_strayRuns;
      }
      return false;
    }
    // A further '#' is collected like any other character: the device must
    // close a message before it starts the next one.
    m_buf[m_len++] = c;
    if (c == ';') {
      m_collecting = false;
      return true;
    }
    if (m_len == kMaxMessage) {
      // What follows up to the next '#' is the rest of this overlong
      // message, which the decoder already refuses: no second count.
      m_collecting = false;
      m_inStray = true;
      return true;
    }
    return false;
  }

  // The runs of text outside messages begun since the last call; the count
  // starts again at zero.
  int TakeStrayRuns() {
    const int n = m_strayRuns;
    m_strayRuns = 0;
    return n;
  }

  // The receiver was asked to stop: a candidate being collected is closed as
  // if ';' had arrived. Returns true when there was one (then in Candidate()).
  // A candidate stays in Candidate() until the next '#' starts another.
  bool Stop();

  std::string_view Candidate() const { return {m_buf, static_cast<size_t>(m_len)}; }
  bool Collecting() const { return m_collecting; }
  void Reset();

 private:
  char m_buf[kMaxMessage];
  int m_len = 0;
  bool m_collecting = false;
  // Inside a run of text outside messages, already counted.
  bool m_inStray = false;
  int m_strayRuns = 0;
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

  // The runs of the datagrams framed since the last call that were no
  // message: text outside "#...;" and a run the datagram's end cut off. The
  // count starts again at zero.
  int TakeStrayRuns() {
    const int n = m_strayRuns;
    m_strayRuns = 0;
    return n;
  }

 private:
  int m_strayRuns = 0;
  char m_buf[kMaxMessage];
};
