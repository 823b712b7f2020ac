// The desktop's other programs as X clients of the driver's own.
#include "x_clients.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

#include "failure.h"
#include "x_session.h"

namespace e2e {

namespace {

bool g_refused = false;

// Installed only around the key grabs in place of Xlib's default handler, which would end the
// process; it only records that an error came back.
int NoteRefusal(Display*, XErrorEvent*) {
  g_refused = true;
  return 0;
}

// A null name makes XOpenDisplay fall back to DISPLAY itself; when DISPLAY is not set, the failure
// message says "(unset)".
Display* Connect(const std::string& who) {
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(name);
  if (!display) {
    throw Failure(who + " cannot open X display " + (name ? name : "(unset)"));
  }
  return display;
}

// A window over everything, which no window manager would frame; mapped, and viewable once this
// returns, so that it can take the focus.
Window ShowWindow(Display* display, int x, int y, int width, int height, const char* title,
                  long events) {
  // override_redirect keeps a window manager from placing or framing it; StructureNotifyMask is
  // always added so the loop below can wait for MapNotify.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  attributes.event_mask = events | StructureNotifyMask;
  const Window window =
      XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, title);
  XMapRaised(display, window);
  XEvent event;
  // Blocks until the server reports the window mapped, dropping any other structure events for it;
  // focusing a window that is not yet viewable would fail.
  do {
    XWindowEvent(display, window, StructureNotifyMask, &event);
  } while (event.type != MapNotify);
  return window;
}

void Focus(Display* display, Window window, const std::string& who) {
  // The sync makes the focus request reach the server before the read-back, so a window that did
  // not get the focus ends the test.
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  Window now = 0;
  int revert = 0;
  XGetInputFocus(display, &now, &revert);
  if (now != window) throw Failure(who + " did not get the keyboard focus");
}

}  // namespace

Notification::Notification() : display_(Connect("the notification")) {}

Notification::~Notification() {
  if (window_) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

// Keeps the focused window for GiveBack. None and PointerRoot are not above PointerRoot and have
// no title, so they give an empty string.
std::string Notification::TakeKeyboard() {
  int revert = 0;
  Window previous = 0;
  XGetInputFocus(display_, &previous, &revert);
  previous_ = previous;
  // The top right corner, clear of everything the subject watches: the cycle at the top, the
  // track, the counts at the bottom.
  window_ = ShowWindow(display_, 610, 10, 180, 90, "Notification", KeyPressMask);
  Focus(display_, window_, "the notification");
  return previous_ > PointerRoot ? WindowTitle(display_, previous_) : "";
}

void Notification::ReadEvents() {
  // Drains the queue without blocking and counts only KeyPress; the count adds up over the
  // object's whole life.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress) ++presses_;
  }
}

int Notification::KeyPresses() {
  ReadEvents();
  return presses_;
}

void Notification::GiveBack() {
  // Counts the presses still queued before the window goes, then syncs so the focus is back before
  // returning.
  ReadEvents();
  XSetInputFocus(display_, previous_, RevertToParent, CurrentTime);
  XDestroyWindow(display_, window_);
  window_ = 0;
  XSync(display_, False);
}

StandInShell::StandInShell() : display_(Connect("the stand-in shell")) {
  const Window root = DefaultRootWindow(display_);
  const int super = XKeysymToKeycode(display_, XK_Super_L);
  const int tab = XKeysymToKeycode(display_, XK_Tab);
  const int menu = XKeysymToKeycode(display_, XK_Menu);
  if (super == 0 || tab == 0 || menu == 0) {
    throw Failure("the X keyboard lacks Super_L, Tab or Menu");
  }
  // Grab errors arrive asynchronously, so the syncs before and after make the counting handler see
  // exactly the errors of these grabs.
  g_refused = false;
  XSync(display_, False);
  auto previous = XSetErrorHandler(NoteRefusal);
  XGrabKey(display_, super, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
  XGrabKey(display_, menu, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
  // Alt+Tab whether Caps Lock or Num Lock is on or not.
  for (const unsigned locks :
       {0u, unsigned{LockMask}, unsigned{Mod2Mask}, unsigned{LockMask | Mod2Mask}}) {
    XGrabKey(display_, tab, Mod1Mask | locks, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (g_refused) throw Failure("the X server refused the stand-in shell its grabs of the keys");
}

StandInShell::~StandInShell() {
  // Releases every grab this client holds on the root window.
  XUngrabKey(display_, AnyKey, AnyModifier, DefaultRootWindow(display_));
  if (menu_) XDestroyWindow(display_, menu_);
  XCloseDisplay(display_);
}

void StandInShell::Poll() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type != KeyPress) continue;
    // Keysym of the unshifted column; anything that is neither Tab nor Menu is logged as Super_L,
    // the only other key grabbed.
    const KeySym sym = XLookupKeysym(&event.xkey, 0);
    seen_.push_back(sym == XK_Tab ? "Alt+Tab" : sym == XK_Menu ? "Menu" : "Super_L");
    TakeFocus();
  }
}

// The menu window is made once and then reused.
void StandInShell::TakeFocus() {
  // Where a Start menu opens: the bottom left corner.
  if (!menu_) menu_ = ShowWindow(display_, 0, 300, 300, 300, "Menu", KeyPressMask);
  Focus(display_, menu_, "the stand-in shell");
}

}  // namespace e2e
