// SIGINT and SIGTERM taken as a request to stop: the handler notes the
// signal and wakes whoever waits on the stop descriptor, so that a reader
// blocked on a silent source ends at once.
#pragma once

namespace skarnel::tools {

// While it lives, SIGINT and SIGTERM do not end the process: they set the
// stop flag and make fd() readable. Installed without SA_RESTART, so a
// blocking call on the thread that takes the signal returns EINTR. At most
// one may live at a time; the handlers that were there before come back
// when it goes.
class StopSignals {
 public:
  // Throws RunError (status 1) when the pipe cannot be made.
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  // True once either signal came (async-signal safe to set, cheap to read).
  bool requested() const;
  // A descriptor that becomes readable when a signal came, and stays so.
  int fd() const;
};

}  // namespace skarnel::tools
