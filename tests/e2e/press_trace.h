// The program's trace (TAVRIK_TRACE_PRESSES=1, on its standard error) read back in the order it
// was written: each press of a hand key with its stamp, and each time the window lost the
// keyboard or had it back; and the presses the driver sent checked against it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "subject.h"

namespace e2e {

// One line of the trace.
struct TraceLine {
  enum class Kind { kPress, kKeyboardLost, kKeyboardBack };
  Kind kind = Kind::kPress;
  std::string text;  // the line as written
  // A press: "left" or "right", its scan code, whether an auto-repeat, when it went down and
  // when the frame on the screen then was shown.
  std::string hand;
  int scancode = 0, repeat = 0;
  long long down_ns = 0, shown_ns = 0;
  // The keyboard: when, why it went ("focus lost", "minimised", "hidden"), and whether a running
  // level stopped.
  long long at_ns = 0;
  std::string cause;
  bool level_stopped = false;
};

// The trace's lines in `standard_error` from byte `from` on; other lines are passed over. Throws
// Failure on a trace line that does not read.
std::vector<TraceLine> ReadTrace(const std::string& standard_error, std::size_t from = 0);

// The presses of `lines` that are no auto-repeat: one for each press of a key.
std::vector<TraceLine> PressesOf(const std::vector<TraceLine>& lines);

// One press of a hand key as the driver sent it.
struct SentPress {
  Hand hand;
  std::int64_t sent_ns;
  std::string what;
};

// The presses the driver sent that reached the program: the presses of `traced` must be `sent`,
// one for one and in order, each with its hand's scan code and stamped no earlier than it was
// sent. Returns how long after its sending each press was stamped, in milliseconds.
std::vector<double> CheckEveryPressTraced(const std::vector<TraceLine>& traced,
                                          const std::vector<SentPress>& sent);

}  // namespace e2e
