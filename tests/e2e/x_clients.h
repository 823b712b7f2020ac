// Other programs of a desktop beside the program under test, played by the driver as X clients
// of their own (each on a connection of its own, as another program's would be): a notification
// that takes the keyboard for a while, and a stand-in for the desktop's shell that holds the
// system's keys. There is no window manager on the tests' X server; these do what it would.
#pragma once

#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace e2e {

// A notification that comes up in a top corner of the screen over everything (an
// override-redirect window) and takes the keyboard focus, as a messenger's or an update's does.
class Notification {
 public:
  Notification();   // connects to $DISPLAY; throws Failure when it cannot
  ~Notification();  // takes the window away
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  // Shows the window and gives it the focus. Returns the title of the window that had the focus.
  std::string TakeKeyboard();
  // The key presses that have reached the window so far.
  int KeyPresses();
  // Gives the focus back to the window that had it, as a window manager does when a window goes,
  // and takes the window away.
  void GiveBack();

 private:
  void ReadEvents();

  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long previous_ = 0;  // the window that had the focus
  int presses_ = 0;
};

// The desktop's shell as far as the system's keys go: it holds Super_L (the Start menu), Alt+Tab
// (the task switcher) and the Menu key on the root window (passive grabs, as a shell's are), and
// when one reaches it shows its window and takes the keyboard focus. A program that holds the
// keyboard itself keeps every key from it.
class StandInShell {
 public:
  StandInShell();  // throws Failure when the server does not give it the grabs
  ~StandInShell();
  StandInShell(const StandInShell&) = delete;
  StandInShell& operator=(const StandInShell&) = delete;

  // Handles the keys that have reached it: each one brings up its window with the focus.
  void Poll();
  // The keys that reached it so far ("Super_L", "Alt+Tab", "Menu").
  const std::vector<std::string>& KeysSeen() const { return seen_; }

 private:
  void TakeFocus();

  Display* display_ = nullptr;
  unsigned long menu_ = 0;  // its window, made when a key first reaches it
  std::vector<std::string> seen_;
};

}  // namespace e2e
