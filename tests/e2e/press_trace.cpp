// The program's press trace read back.
#include "press_trace.h"

#include <cstdio>

#include "failure.h"
#include "input/hand_keys.h"

namespace e2e {

namespace {

// Reads one "press: " line, and throws unless all five fields scan. The %7s cap keeps the hand
// word within the 8-byte buffer with its terminator, so a longer word fails the pattern rather
// than overflowing.
TraceLine ReadPress(const std::string& line) {
  TraceLine t;
  char hand[8] = {};
  if (std::sscanf(line.c_str(),
                  "press: %7s hand, scan code %d, repeat %d, down at %lld ns, frame shown at "
                  "%lld ns",
                  hand, &t.scancode, &t.repeat, &t.down_ns, &t.shown_ns) != 5) {
    throw Failure("a press line of the program that does not read: " + line);
  }
  t.hand = hand;
  return t;
}

// The "back at N ns" form is tried first. Any other line must begin "keyboard: lost (" and carry
// ") at N ns" from the first closing parenthesis on. The cause is the text between the first "("
// and that ")".
TraceLine ReadKeyboard(const std::string& line) {
  TraceLine t;
  if (std::sscanf(line.c_str(), "keyboard: back at %lld ns", &t.at_ns) == 1) {
    t.kind = TraceLine::Kind::kKeyboardBack;
    return t;
  }
  const std::size_t open = line.find('('), close = line.find(')');
  if (line.compare(0, 16, "keyboard: lost (") != 0 || close == std::string::npos ||
      std::sscanf(line.c_str() + close, ") at %lld ns", &t.at_ns) != 1) {
    throw Failure("a keyboard line of the program that does not read: " + line);
  }
  t.kind = TraceLine::Kind::kKeyboardLost;
  t.cause = line.substr(open + 1, close - open - 1);
  // Set only when this phrase appears anywhere in the line.
  t.level_stopped = line.find(", the running level stopped") != std::string::npos;
  return t;
}

}  // namespace

// Splits on '\n', so a final line without one is still read. A line with neither prefix is skipped
// before anything is pushed.
std::vector<TraceLine> ReadTrace(const std::string& standard_error, std::size_t from) {
  std::vector<TraceLine> lines;
  for (std::size_t at = from; at < standard_error.size();) {
    std::size_t end = standard_error.find('\n', at);
    if (end == std::string::npos) end = standard_error.size();
    const std::string line = standard_error.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 7, "press: ") == 0) {
      lines.push_back(ReadPress(line));
    } else if (line.compare(0, 10, "keyboard: ") == 0) {
      lines.push_back(ReadKeyboard(line));
    } else {
      continue;
    }
    // Reached only after a push, so back() is the line just read.
    lines.back().text = line;
  }
  return lines;
}

// Drops keyboard lines and auto-repeats (any nonzero repeat), leaving one entry per key going
// down.
std::vector<TraceLine> PressesOf(const std::vector<TraceLine>& lines) {
  std::vector<TraceLine> presses;
  for (const TraceLine& t : lines) {
    if (t.kind == TraceLine::Kind::kPress && t.repeat == 0) presses.push_back(t);
  }
  return presses;
}

std::vector<double> CheckEveryPressTraced(const std::vector<TraceLine>& traced,
                                          const std::vector<SentPress>& sent) {
  // Counts must match first, so pairing by index never reads past either vector.
  if (traced.size() != sent.size()) {
    throw Failure("the driver pressed the hand keys " + std::to_string(sent.size()) +
                  " times, the program traced " + std::to_string(traced.size()) +
                  " presses (one press, one answer; no press lost)");
  }
  std::vector<double> late_ms;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const SentPress& p = sent[i];
    const TraceLine& t = traced[i];
    const bool left = p.hand == kLeft;
    // The expected scan code comes from the program's own hand-key table, not a number written
    // here.
    const int scancode = left ? tavrik::kLeftHandKey.scancode : tavrik::kRightHandKey.scancode;
    if (t.hand != (left ? "left" : "right") || t.scancode != scancode) {
      throw Failure("press " + std::to_string(i + 1) + " (" + p.what + ") reached the program as " +
                    t.hand + " hand, scan code " + std::to_string(t.scancode));
    }
    // A negative stamp is taken as no stamp.
    if (t.down_ns < 0) throw Failure("press " + std::to_string(i + 1) + " has no stamp");
    // For example, sent at 1,000,000 ns and stamped down at 3,500,000 ns gives 2.5 ms. A negative
    // result fails because both stamps should come from one clock.
    const double ms = static_cast<double>(t.down_ns - p.sent_ns) / 1e6;
    if (ms < 0) {
      throw Failure("press " + std::to_string(i + 1) + " (" + p.what + ") was stamped " +
                    std::to_string(-ms) + " ms before the driver sent it: not the same clock?");
    }
    late_ms.push_back(ms);
  }
  return late_ms;
}

}  // namespace e2e
