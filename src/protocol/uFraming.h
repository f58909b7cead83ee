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
      }
      return false;
    }
    // A further '#' is collected like any other character: the device must
    // close a message before it starts the next one.
    m_buf[m_len++] = c;
    if (c == ';' || m_len == kMaxMessage) {
      m_collecting = false;
      return true;
    }
    return false;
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
