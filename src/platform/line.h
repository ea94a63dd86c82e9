// The caller's connection: standard input and output, and the modem controls behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

namespace kesto {

class Line {
 public:
  virtual ~Line() = default;

  // Waits for the next byte. False once the line is gone: standard input ended, or the board
  // sent a hang-up or termination signal.
  virtual bool ReadByte(uint8_t* b) = 0;
  // Waits for one whole input line and discards it (ordinary line-buffered input). False once
  // the line is gone.
  virtual bool DiscardLine() = 0;
  // Takes in whatever has arrived, without waiting, and returns the last byte that arrived on
  // the line, read or not (0 when nothing ever arrived). Bytes taken in stay queued for
  // ReadByte.
  virtual uint8_t LastArrivedByte() = 0;
  // True once the input is gone (see ReadByte): it ended and every byte that came before is
  // read, or a signal came (which counts at once).
  virtual bool Gone() = 0;

  // Sends bytes to the caller at once; the end of the input does not stop the output. Once a
  // write has failed the way a closed line fails, bytes are dropped and the write succeeds,
  // so cleanup still runs. After a hang-up or termination signal nothing waits for room:
  // what the line cannot take at once is dropped.
  virtual Status Write(const void* data, size_t n) = 0;
  // Sends whatever a line holds back from Write. A line that holds nothing back has nothing
  // to do.
  virtual Status Flush() { return Status::Ok(); }

  // Modem controls, used only when the board configures a port (CM 1 to 4). On a socket,
  // SetDtr(false) shuts the connection down and the carrier is gone from then on.
  virtual bool CarrierDetected() = 0;
  virtual void SetDtr(bool on) = 0;
  virtual void SendByteDirect(uint8_t b) = 0;
};

}  // namespace kesto
