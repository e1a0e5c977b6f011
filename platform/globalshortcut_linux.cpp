/*
 * Implements system-wide shortcuts on X11 by grabbing keys on every screen's root window. One
 * lazily created Grabber owns the display connection state: it turns a one-key QKeySequence into
 * an X keycode and modifier mask, grabs it in all four CapsLock/NumLock variants, and maps each
 * grab to its owning LMGlobalShortcut. Its native event filter matches key presses against those
 * grabs, suppresses repeats until release, and emits activated() through a queued call.
 * LMGlobalShortcut keeps only the packed grab so that it can release it again.
 */
#include "platform/globalshortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QtDebug>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>
#include <vector>

namespace {

// X keysyms of the keys a portable key sequence can name besides Latin-1 characters.
quint32 keysymForQtKey(int key)
{
    // Letters map to the lowercase keysym: Qt::Key_C gives 'a' + 2, 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');   // the unshifted symbol finds the key
    // Other printable ASCII keys have keysyms equal to their Latin-1 codes, which match Qt's key
    // values in this range.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint32(key);
    // Function keys are consecutive: Qt::Key_F3 gives 0xffbe + 2 = 0xffc0.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    default: return 0;
    }
}

// Only Shift, Control, Mod1 and Mod4 are compared; lock bits and other modifiers are masked off a
// key press's state.
constexpr quint16 kModMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr quint32 kNumLockSym = 0xff7f;

quint16 xcbModifiers(Qt::KeyboardModifiers mods)
{
    quint16 m = 0;
    if (mods & Qt::ShiftModifier)
        m |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        m |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        m |= XCB_MOD_MASK_1;
    if (mods & Qt::MetaModifier)
        m |= XCB_MOD_MASK_4;
    return m;
}

struct Grab {
    xcb_keycode_t keycode = 0;
    quint16 mods = 0;
    bool operator==(const Grab &o) const { return keycode == o.keycode && mods == o.mods; }
};

// Packs the keycode above the 16 modifier bits: keycode 38 with Control (4) hashes 38 << 16 | 4 =
// 2490372.
size_t qHash(const Grab &g, size_t seed = 0)
{
    return ::qHash((quint32(g.keycode) << 16) | g.mods, seed);
}

// The grabs of this process and the one event filter that turns their key presses into
// activated() signals.
class Grabber final : public QAbstractNativeEventFilter
{
public:
    static Grabber *instance()
    {
        static Grabber *s = nullptr;
        static bool tried = false;
        // Only one attempt is made: without X11 the warning is logged once and every later call
        // returns null.
        if (!tried) {
            tried = true;
            xcb_connection_t *c = connection();
            if (c) {
                s = new Grabber(c);
                QCoreApplication::instance()->installNativeEventFilter(s);
            } else {
                qWarning("global shortcuts are not available: the display is not X11");
            }
        }
        return s;
    }

    bool grab(LMGlobalShortcut *owner, const QKeySequence &sequence, Grab *out)
    {
        // Only a sequence of exactly one key combination can be grabbed.
        if (sequence.count() != 1)
            return false;
        const QKeyCombination combo = sequence[0];
        const quint32 sym = keysymForQtKey(combo.key());
        if (!sym)
            return false;
        const Grab g{keycodeFor(sym), xcbModifiers(combo.keyboardModifiers())};
        // An unknown keycode, or a combination another shortcut of this process already owns,
        // fails before any request is sent.
        if (!g.keycode || m_owners.contains(g))
            return false;
        // All grab requests are sent before any is checked, so the round trips overlap; with two
        // screens that is 2 × 4 = 8 grabs.
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_window_t root : m_roots) {
            for (quint16 extra : lockVariants())
                cookies.push_back(xcb_grab_key_checked(m_c, 1, root, g.mods | extra, g.keycode,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        bool ok = true;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(m_c, cookie)) {
                ok = false;
                free(error);
            }
        }
        if (!ok) {
            // Another program holds it: leave no partial grab behind.
            ungrabKeys(g);
            return false;
        }
        // The owner is registered only once every variant on every root has succeeded.
        m_owners.insert(g, owner);
        *out = g;
        return true;
    }

    void ungrab(const Grab &g)
    {
        // Ungrabbing a combination this process does not own sends nothing.
        if (m_owners.remove(g))
            ungrabKeys(g);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(m_symbols.get(), reinterpret_cast<xcb_mapping_notify_event_t *>(event));
            // A keyboard mapping change may move NumLock to another modifier, so its mask is
            // worked out again on next use.
            m_numLock = 0;
            return false;
        }
        if (type == XCB_KEY_RELEASE) {
            m_down.remove(reinterpret_cast<xcb_key_release_event_t *>(event)->detail);
            return false;
        }
        if (type != XCB_KEY_PRESS)
            return false;
        auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
        // Lock bits are stripped: Ctrl with NumLock on has state 4 | 16 = 20, which masks to 4 and
        // matches a Ctrl grab.
        const Grab g{press->detail, quint16(press->state & kModMask)};
        QPointer<LMGlobalShortcut> owner = m_owners.value(g);
        if (!owner)
            return false;
        // A held combination fires once: the presses the keyboard repeats until the key
        // is released are not new presses (the boss key would flip the client to and fro).
        if (m_down.contains(g.keycode))
            return true;
        m_down.insert(g.keycode);
        // Queued, so that a handler running a modal loop never runs inside the filter;
        // a press that arrives after its combination was given up is dropped there.
        QMetaObject::invokeMethod(owner, [this, owner, g] {
            if (owner && owner->isEnabled() && m_owners.value(g) == owner)
                emit owner->activated();
        }, Qt::QueuedConnection);
        // A press of an owned combination is consumed, so the application does not also handle it
        // as a normal key.
        return true;
    }

private:
    explicit Grabber(xcb_connection_t *c)
        : m_c(c)
        , m_symbols(xcb_key_symbols_alloc(c), xcb_key_symbols_free)
    {
        // One root per screen; grabs are made on all of them so the shortcut works whichever
        // screen has the pointer.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
            m_roots.push_back(it.data->root);
    }

    static xcb_connection_t *connection()
    {
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return nullptr;
        auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
        return x11 ? x11->connection() : nullptr;
    }

    xcb_keycode_t keycodeFor(quint32 sym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols.get(), sym);
        if (!codes)
            return 0;
        // Only the first keycode that produces the keysym is grabbed; the list from the key
        // symbols helper is freed here.
        const xcb_keycode_t code = codes[0] == XCB_NO_SYMBOL ? 0 : codes[0];
        free(codes);
        return code;
    }

    // The modifier bit NumLock sets (Mod2 on nearly every layout).
    quint16 numLockMask()
    {
        if (m_numLock)
            return m_numLock;
        // Mod2 stays the answer when NumLock has no keycode or the modifier mapping cannot be
        // read.
        m_numLock = XCB_MOD_MASK_2;
        const xcb_keycode_t numLock = keycodeFor(kNumLockSym);
        auto reply = std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&free)>(
            xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr), free);
        if (reply && numLock) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply.get());
            const int per = reply->keycodes_per_modifier;
            for (int mod = 0; mod < 8; ++mod) {
                for (int i = 0; i < per; ++i) {
                    // Row mod of the mapping lists the keycodes of modifier bit mod; NumLock found
                    // in row 4 gives 1 << 4 = 16, Mod2.
                    if (codes[mod * per + i] == numLock)
                        m_numLock = quint16(1 << mod);
                }
            }
        }
        return m_numLock;
    }

    // The same combination with CapsLock and NumLock on or off.
    std::vector<quint16> lockVariants()
    {
        const quint16 num = numLockMask();
        // Grabs are exact matches on the modifier state, so each lock combination needs a grab of
        // its own.
        return {0, XCB_MOD_MASK_LOCK, num, quint16(XCB_MOD_MASK_LOCK | num)};
    }

    void ungrabKeys(const Grab &g)
    {
        // Its release may now go elsewhere: the key must not stay counted as held.
        m_down.remove(g.keycode);
        for (xcb_window_t root : m_roots) {
            for (quint16 extra : lockVariants())
                xcb_ungrab_key(m_c, g.keycode, root, g.mods | extra);
        }
        xcb_flush(m_c);
    }

    xcb_connection_t *m_c;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> m_symbols;
    std::vector<xcb_window_t> m_roots;
    QHash<Grab, LMGlobalShortcut *> m_owners;
    QSet<xcb_keycode_t> m_down;   // grabbed keys pressed and not yet released
    quint16 m_numLock = 0;
};

} // namespace

LMGlobalShortcut::LMGlobalShortcut(QObject *parent)
    : QObject(parent)
{
}

LMGlobalShortcut::LMGlobalShortcut(const QKeySequence &shortcut, QObject *parent)
    : QObject(parent)
{
    setShortcut(shortcut);
}

LMGlobalShortcut::~LMGlobalShortcut()
{
    unsetShortcut();
}

bool LMGlobalShortcut::isAvailable()
{
    return Grabber::instance() != nullptr;
}

bool LMGlobalShortcut::setShortcut(const QKeySequence &shortcut)
{
    // The old combination is always released first, so a failed call leaves none held; m_shortcut
    // still records the requested sequence.
    unsetShortcut();
    m_shortcut = shortcut;
    Grabber *grabber = Grabber::instance();
    Grab g;
    if (!grabber || !grabber->grab(this, shortcut, &g))
        return false;
    // Packed the same way as the Grab hash, so unsetShortcut can rebuild the exact Grab it
    // registered.
    m_grab = (quint32(g.keycode) << 16) | g.mods;
    m_registered = true;
    return true;
}

bool LMGlobalShortcut::unsetShortcut()
{
    m_shortcut = QKeySequence();
    // Returns true even when nothing was registered: having no combination is the wanted outcome.
    if (!m_registered)
        return true;
    m_registered = false;
    // After the application object the display connection is gone, and the grabs with it.
    if (!QCoreApplication::instance())
        return true;
    const Grab g{xcb_keycode_t(m_grab >> 16), quint16(m_grab & 0xffff)};
    if (Grabber *grabber = Grabber::instance())
        grabber->ungrab(g);
    return true;
}
