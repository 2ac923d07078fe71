// The test's own display server: Xvfb started on a free display, windows found and
// captured through Xlib, keys typed through XTEST.
#include "realterm/x_server.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace torgen::realterm {

using namespace std::chrono_literals;

namespace {

// Reads the display number Xvfb writes to `fd` once it accepts connections.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls in steps of 100 ms so that the deadline is checked again between them. The number counts
  // only once its newline has come; a timeout or an early end gives "".
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c = 0;
    // The read gives 0 when Xvfb has ended, so a failed start is reported at once and not after
    // the timeout.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number += c;
  }
  return "";
}

// The largest mapped top-level window under `root` that is not a small helper, or 0.
Window find_largest(Display* display, Window root) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return 0;
  Window found = 0;
  // A window must have more than 200 * 100 = 20000 pixels: one of 200 x 100 is passed over, one of
  // 640 x 400 is taken. Of two equally large ones the first listed stays.
  long largest = 200L * 100L;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        long{attributes.width} * attributes.height > largest) {
      largest = long{attributes.width} * attributes.height;
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The top-level window under `root` titled `title`, or 0.
Window find_titled(Display* display, Window root, std::string_view title) {
  Window root_return = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Lists only the direct children of the root, so a title deeper in the tree is not found.
  if (!XQueryTree(display, root, &root_return, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    // Xlib allocates the name, so each one fetched is freed, whether it matches or not. The title
    // must match in full and the window be mapped.
    if (XFetchName(display, children[i], &name) && name != nullptr) {
      if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

XServer::XServer() {
  int fds[2];
  // A plain pipe without close-on-exec, as Xvfb must inherit the write end whose number -displayfd
  // passes on.
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test, however the test ends
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    // Xvfb picks a free display itself and reports its number. The depth of 24 gives the 8 bits a
    // colour that capture() relies on, and -noreset keeps the server as it is when its last client
    // leaves.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-dpi", "96", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's copy closed, Xvfb holds the only write end, and its death shows as the end
  // of the pipe.
  close(fds[1]);
  const std::string number = read_display_number(fds[0], 20s);
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is the package xvfb installed?)");
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot connect to Xvfb on " + name_);
  int event = 0, error = 0, major = 0, minor = 0;
  // Every key goes through XTEST, so a server without it fails here and not at the first key
  // press.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
    throw std::runtime_error("Xvfb has no XTEST extension");
}

XServer::~XServer() {
  // The connection is closed while the server still runs; Xlib ends the whole process when it
  // finds its connection broken.
  if (display_ != nullptr) XCloseDisplay(display_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

WindowId XServer::wait_for_window(std::string_view title, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const Window window = title.empty() ? find_largest(display_, DefaultRootWindow(display_))
                                        : find_titled(display_, DefaultRootWindow(display_), title);
    // Looks at least once, even with a timeout of 0, and returns 0 when no window came in time.
    if (window != 0 || std::chrono::steady_clock::now() >= deadline) return window;
    std::this_thread::sleep_for(20ms);
  }
}

void XServer::size(WindowId window, int* width, int* height) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  *width = attributes.width;
  *height = attributes.height;
}

Image XServer::capture(WindowId window, int x, int y, int width, int height) {
  // Has the server carry out the requests sent so far before the picture is taken. The rectangle
  // must lie inside a visible window, or the server answers with an error.
  XSync(display_, False);
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage failed");
  Image out{width, height, {}};
  out.rgb.resize(static_cast<std::size_t>(width * height));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      out.rgb[static_cast<std::size_t>(row * width + column)] =
          static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFF);
  // Frees the pixel data along with the structure.
  XDestroyImage(image);
  return out;
}

void XServer::resize(WindowId window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  // Returns once the server has handled the resize; the program in the window redraws in its own
  // time.
  XSync(display_, False);
}

void XServer::focus(WindowId window) {
  // XTEST keys go to the window with the focus, and no window manager is started here to set it.
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

void XServer::key(unsigned char code, bool down) {
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  // Sends the event now, as Xlib would otherwise hold it in its buffer.
  XSync(display_, False);
}

void XServer::press(unsigned long keysym, unsigned modifiers) {
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key for keysym " + std::to_string(keysym));
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
  // The key is pressed and released inside its modifiers, which are let go in reverse order, so
  // none stays down for the next key. Shift is pressed only when asked for: the keysym of "A"
  // alone would type "a".
  if (modifiers & kControl) key(control, true);
  if (modifiers & kShift) key(shift, true);
  key(code, true);
  key(code, false);
  if (modifiers & kShift) key(shift, false);
  if (modifiers & kControl) key(control, false);
}

void XServer::type_text(std::string_view text) {
  for (const char c : text) {
    // Keysyms of printable Latin-1 characters equal their codes, so "A" is 0x41. Control
    // characters such as a carriage return have no such key and throw below; they need press()
    // with a keysym of their own.
    const KeySym keysym = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) throw std::runtime_error(std::string("no key for ") + c);
    // The character needs Shift when it is not the key's unshifted symbol.
    const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
    // "a" is the first symbol of its key and goes without Shift; "A" has the same key code but
    // differs from that symbol, so it goes with Shift.
    press(keysym, shifted ? kShift : kNoModifier);
  }
}

}  // namespace torgen::realterm
