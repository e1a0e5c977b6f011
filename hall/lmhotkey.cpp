/*
 * Keeps one process-wide LMHotkey per hotkey type in s_hotkeys, each owning a global shortcut
 * whose activation is passed on as activated(type). loadHotkeys fills the map once from the
 * "LMHotkey" group of the user's "hotkey.ini", keyed by type number, then adds hotkeys without a
 * combination for the missing types. setKey registers a new combination and writes it back to the
 * same group. unloadHotkeys has to run before another loadHotkeys will read a file again.
 */
#include "hall/lmhotkey.h"

#include "core/lmpaths.h"
#include "core/lmsystemhelpers.h"
#include "platform/globalshortcut.h"

#include <QKeySequence>
#include <QSettings>

namespace {
const QString kGroup = QStringLiteral("LMHotkey");
}

QMap<int, LMHotkey *> LMHotkey::s_hotkeys;

LMHotkey::LMHotkey(QObject *parent, int type)
    : QObject(parent)
    , m_nType(type)
    , m_pShortcut(new LMGlobalShortcut(this))
{
    connect(m_pShortcut, &LMGlobalShortcut::activated, this, &LMHotkey::slot_shortcut_activated);
}

LMHotkey::~LMHotkey() = default;

void LMHotkey::slot_shortcut_activated()
{
    debugLog(QStringLiteral("hotkey activated"));
    emit activated(m_nType);
}

bool LMHotkey::isRegistered() const
{
    // This holds only because registerKey unsets the shortcut whenever setShortcut fails, so a
    // refused combination leaves an empty sequence.
    return !m_pShortcut->shortcut().isEmpty();
}

void LMHotkey::registerKey()
{
    // An empty key releases any held combination instead of parsing "" into an empty sequence.
    if (m_strKey.isEmpty()) {
        m_pShortcut->unsetShortcut();
        return;
    }
    // A combination another program holds leaves the hotkey silent; that is all.
    if (!m_pShortcut->setShortcut(QKeySequence::fromString(m_strKey, QKeySequence::PortableText)))
        m_pShortcut->unsetShortcut();
}

bool LMHotkey::setKey(const QString &key)
{
    m_strKey = key;
    registerKey();
    QSettings ini(iniPath(m_strUser), QSettings::IniFormat);
    ini.beginGroup(kGroup);
    ini.setValue(QString::number(m_nType), key);
    ini.endGroup();
    return true;
}

QString LMHotkey::iniPath(const QString &userName)
{
    return LMPaths::instance().settingsDir(userName) + QStringLiteral("hotkey.ini");
}

void LMHotkey::loadHotkeys(const QString &userName)
{
    if (!s_hotkeys.isEmpty())
        return;
    QSettings ini(iniPath(userName), QSettings::IniFormat);
    ini.beginGroup(kGroup);
    const QStringList keys = ini.childKeys();
    for (const QString &k : keys) {
        if (k.isEmpty())
            continue;   // a line "=..." names no key at all
        bool number = false;
        int type = k.toInt(&number);
        // Key names that are not numbers all fall to type 0, so several of them collapse into one
        // entry, and the last one read wins.
        if (!number)
            type = 0;
        auto *hotkey = new LMHotkey(nullptr, type);
        hotkey->m_strKey = ini.value(k).toString();
        hotkey->registerKey();
        hotkey->m_strUser = userName;
        // A repeated type, such as "1" and "01" (both parse to 1), replaces the earlier hotkey,
        // which is deleted with its shortcut object. For a new type, value() returns null and the
        // delete does nothing.
        delete s_hotkeys.value(type);
        s_hotkeys.insert(type, hotkey);
    }
    ini.endGroup();
    // This gives every type from First to Last an entry even without a file. These entries have no
    // key, so registerKey is not needed for them.
    for (int type = LMHotkeyType::First; type <= LMHotkeyType::Last; ++type) {
        if (s_hotkeys.contains(type))
            continue;
        auto *hotkey = new LMHotkey(nullptr, type);
        hotkey->m_strUser = userName;
        s_hotkeys.insert(type, hotkey);
    }
}

void LMHotkey::unloadHotkeys()
{
    // The hotkeys are made without a parent, so the map is their only owner and must delete them.
    qDeleteAll(s_hotkeys);
    s_hotkeys.clear();
}
