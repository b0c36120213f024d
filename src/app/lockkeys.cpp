#include "lockkeys.h"

#include <QGuiApplication>

#if QT_CONFIG(xcb)
// Last: the X11 headers define macros (Bool, None, Status) that clash with Qt's names.
#include <X11/XKBlib.h>
#endif

namespace app {

namespace {

std::function<std::optional<LockKeyStates>()> &readerOverride()
{
    static std::function<std::optional<LockKeyStates>()> reader;
    return reader;
}

#if QT_CONFIG(xcb)
/// The state of the keyboard indicator named @p name ("Caps Lock", ...); false when the
/// keyboard has none of that name.
bool indicatorOn(Display *display, const char *name)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return false;
    int index = 0;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, &index, &on, nullptr, nullptr))
        return false;
    return on != False;
}
#endif

} // namespace

std::optional<LockKeyStates> ReadLockKeys()
{
    if (readerOverride())
        return readerOverride()();
#if QT_CONFIG(xcb)
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (display == nullptr)
        return std::nullopt;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbLibraryVersion(&major, &minor))
        return std::nullopt;
    LockKeyStates states;
    states.caps = indicatorOn(display, "Caps Lock");
    states.num = indicatorOn(display, "Num Lock");
    states.scroll = indicatorOn(display, "Scroll Lock");
    return states;
#else
    return std::nullopt;
#endif
}

void SetLockKeyReader(std::function<std::optional<LockKeyStates>()> reader)
{
    readerOverride() = std::move(reader);
}

} // namespace app
