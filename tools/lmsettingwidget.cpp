/*
 * Settings window with two tabs in a stacked widget: general options and eight hotkey fields. The
 * ShowSetting message loads the current user's LMUserInfo values into the widgets and shows the
 * window. Each widget change goes through storeOption into the in-memory record and login.ini.
 * Hotkey fields are read-only. initWindow installs this object as their event filter, and
 * captureHotkey turns a key press into a text such as "Ctrl+A", frees any duplicate and hands it
 * to LMHotkey::s_hotkeys. A field's position in m_hotkeyEdits plus one is its hotkey type, so the
 * list order must match the LMHotkeyType numbering.
 */
#include "tools/lmsettingwidget.h"
#include "ui_lmsettingwidget.h"

#include "core/lmglobals.h"
#include "core/lmmanager.h"
#include "core/lmuserinfo.h"
#include "core/lmwindowmessages.h"
#include "hall/lmhotkey.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "platform/shortcuts.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmtoolbutton.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>

namespace {

// The same entry the installer's autostart option writes, so both act on one file.
const QString kAutostartLink = QStringLiteral("Lumo游戏盒子.lnk");
// The picture the installer leaves beside the client for its desktop entries.
const QString kIconFile = QStringLiteral("lmgamebox.svg");

// The prefix for an exact set of modifiers; empty for any other set.
QString hotkeyPrefix(Qt::KeyboardModifiers modifiers)
{
    // Compared with == rather than as bits. Any other combination, such as Ctrl+Alt+Shift or a
    // keypad key with a modifier, therefore gets an empty prefix and is rejected by captureHotkey.
    if (modifiers == Qt::AltModifier)
        return QStringLiteral("Alt+");
    if (modifiers == Qt::ControlModifier)
        return QStringLiteral("Ctrl+");
    if (modifiers == Qt::ShiftModifier)
        return QStringLiteral("Shift+");
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier))
        return QStringLiteral("Ctrl+Alt+");
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return QStringLiteral("Ctrl+Shift+");
    if (modifiers == (Qt::ShiftModifier | Qt::AltModifier))
        return QStringLiteral("Shift+Alt+");
    return QString();
}

} // namespace

LMSettingWidget::LMSettingWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), true, true)
    , m_ui(std::make_unique<Ui::SettingWidget>())
{
    m_nTitleHeight = 31;
    // With no back image, the base class draws a plain band colour and white body and skips the
    // background read-ahead.
    m_strBackImage.clear();
    // Must run before initUi, which reaches into m_ui's widgets.
    m_ui->setupUi(this);
    initUi();
}

LMSettingWidget::~LMSettingWidget() = default;

void LMSettingWidget::initUi()
{
    m_ui->close->setPlain(true);
    m_ui->close->setStyleSheet(closeStyleSheet());
    m_ui->lbtitle->setStyleSheet(QStringLiteral("color:white"));

    m_tabButtons = {m_ui->tbnormal, m_ui->tbkey};
    // Order sets the types: lekeysmall is type 1 and lekeyswitch is type 8, in both showEvent and
    // captureHotkey.
    m_hotkeyEdits = {m_ui->lekeysmall, m_ui->lekeypress, m_ui->lekeyclean, m_ui->lekeysplit,
                     m_ui->lekeyhide, m_ui->lekeyfull, m_ui->lekeyrefresh, m_ui->lekeyswitch};
    // Text tabs with the blue bar at their left edge while selected. The mode comes first:
    // a selection made in the default frame mode would undo itself after a moment.
    for (LMToolButton *button : std::as_const(m_tabButtons))
        button->setImages(2, QString(), QString(), true, 0, 0, 0, 0);
    m_ui->tbnormal->setSelected(true);
    for (LMLineEdit *field : std::as_const(m_hotkeyEdits)) {
        field->setAppearance(QColor(255, 0, 0), QColor(197, 208, 223, 255), QString(), 0, false);
        // Read-only so typed characters never land in the field; its text is set only by showEvent
        // and captureHotkey.
        field->setReadOnly(true);
    }
    initConnections();
    // Comes after the lists are filled, because initWindow installs the event filter on every
    // field in m_hotkeyEdits.
    initWindow();
}

void LMSettingWidget::initConnections()
{
    // Only hides, so the same window is reused at the next ShowSetting.
    connect(m_ui->close, &QToolButton::released, this, &QWidget::hide);
    for (LMToolButton *button : std::as_const(m_tabButtons))
        connect(button, &QToolButton::released, this, &LMSettingWidget::slotLMToolbtnClicked);
    connect(m_ui->cbautostart, &QCheckBox::stateChanged, this, &LMSettingWidget::slot_cbautostart_stateChanged);
    connect(m_ui->cbautologin, &QCheckBox::stateChanged, this, &LMSettingWidget::slot_cbautologin_stateChanged);
    connect(m_ui->rbmin, &QRadioButton::toggled, this, &LMSettingWidget::slot_rbmin_toggled);
    connect(m_ui->rbquit, &QRadioButton::toggled, this, &LMSettingWidget::slot_rbquit_toggled);
    connect(m_ui->cbsparehost, &QCheckBox::toggled, this, &LMSettingWidget::slot_cbsparehost_toggled);
}

void LMSettingWidget::initWindow()
{
    LMBaseForeWidget::initWindow();
    for (LMLineEdit *field : std::as_const(m_hotkeyEdits))
        field->installEventFilter(this);
}

bool LMSettingWidget::winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result)
{
    if (message != LMWindowMessage::ShowSetting)
        return LMBaseForeWidget::winEvent(message, wParam, lParam, result);
    if (const LMUserInfo *u = LMManager::instance()->currentUser()) {
        const int autostart = u->nautostart;
        const int autologin = u->nautologin;
        const int quit = u->nquit;
        const int sparehost = u->nsparehost;
        // The stored ints are the CheckState values the slots saved (0 unchecked, 2 checked). If
        // the state changes, the box emits stateChanged, and the slot stores the value again and
        // rewrites the autostart entry.
        m_ui->cbautostart->setCheckState(Qt::CheckState(autostart));
        m_ui->cbautologin->setCheckState(Qt::CheckState(autologin));
        // Zero selects minimise; any other value selects quit.
        if (quit == 0)
            m_ui->rbmin->setChecked(true);
        else
            m_ui->rbquit->setChecked(true);
        m_ui->cbsparehost->setChecked(sparehost != 0);
    }
    showActive();
    // The message counts as handled even without a signed-in user, in which case the widgets keep
    // their last values.
    return true;
}

void LMSettingWidget::showEvent(QShowEvent *event)
{
    LMBaseForeWidget::showEvent(event);
    for (LMLineEdit *field : std::as_const(m_hotkeyEdits))
        field->setFixedSize(150, 28);
    if (const LMUserInfo *u = LMManager::instance()->currentUser())
        LMHotkey::loadHotkeys(u->username);
    // Only types from First to Last with a non-null entry fill a field, at index type - 1. Other
    // fields keep whatever text they had.
    for (auto it = LMHotkey::s_hotkeys.cbegin(); it != LMHotkey::s_hotkeys.cend(); ++it) {
        const int t = it.key();
        if (t >= LMHotkeyType::First && t <= LMHotkeyType::Last && it.value())
            m_hotkeyEdits.at(t - 1)->setText(it.value()->key());
    }
}

void LMSettingWidget::slotLMToolbtnClicked()
{
    auto *s = qobject_cast<LMToolButton *>(sender());
    if (s == m_ui->tbnormal)
        m_ui->stack->setCurrentIndex(0);
    else if (s == m_ui->tbkey)
        m_ui->stack->setCurrentIndex(1);
    // Every tab is updated, so exactly the clicked one ends up selected.
    for (LMToolButton *button : std::as_const(m_tabButtons))
        button->setSelected(button == s);
}

// The record first (what the running process reads), then "login.ini" where it has the key.
void LMSettingWidget::storeOption(int LMUserInfo::*field, const char *key, int value)
{
    LMUserInfo *u = LMManager::instance()->currentUser();
    // Without a signed-in user nothing is stored anywhere.
    if (!u)
        return;
    // The member pointer lets one routine write any int option, for example &LMUserInfo::nquit.
    u->*field = value;
    updateUserInfoKey(*u, QLatin1String(key), value);
}

void LMSettingWidget::slot_cbautostart_stateChanged(int state)
{
    storeOption(&LMUserInfo::nautostart, "nautostart", state);
    if (LMManager::instance()->currentUser())
        setAutostart(state == Qt::Checked);
}

void LMSettingWidget::slot_cbautologin_stateChanged(int state)
{
    storeOption(&LMUserInfo::nautologin, "nautologin", state);
}

void LMSettingWidget::slot_rbmin_toggled(bool bchecked)
{
    // A switch between the two buttons emits toggled on both, and only the one becoming checked
    // stores, so each switch writes once.
    if (bchecked)
        storeOption(&LMUserInfo::nquit, "nquit", 0);
}

void LMSettingWidget::slot_rbquit_toggled(bool bchecked)
{
    if (bchecked)
        storeOption(&LMUserInfo::nquit, "nquit", 1);
}

void LMSettingWidget::slot_cbsparehost_toggled(bool bchecked)
{
    // Checked here so the hall gets no message when nothing could be stored.
    if (!LMManager::instance()->currentUser())
        return;
    storeOption(&LMUserInfo::nsparehost, "nsparehost", bchecked ? 1 : 0);
    // The hall starts or ends its spare page host at once.
    LMMessages::postMessage(g_hwndHall, SpareHostOptionChanged);
}

QString LMSettingWidget::autostartEntryPath()
{
    return specialFolderPath(LMSpecialFolder::Startup) + shortcutFileName(kAutostartLink);
}

void LMSettingWidget::setAutostart(bool on)
{
    if (on) {
        const QString client = currentExecutablePath();
        // The icon is passed only if the file exists beside the running executable; otherwise an
        // empty path is given.
        const QString icon = QFileInfo(client).absolutePath() + QLatin1Char('/') + kIconFile;
        createShortcut(client, specialFolderPath(LMSpecialFolder::Startup) + kAutostartLink, QString(),
                       QFileInfo::exists(icon) ? icon : QString());
    } else {
        QFile::remove(autostartEntryPath());
    }
}

bool LMSettingWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *field = qobject_cast<LMLineEdit *>(watched);
        // Only key presses in the eight hotkey fields are taken. Everything else returns false and
        // is processed normally.
        if (field && m_hotkeyEdits.contains(field)) {
            auto *key = static_cast<QKeyEvent *>(event);
            return captureHotkey(field, key->key(), key->modifiers());
        }
    }
    return false;
}

void LMSettingWidget::setHotkey(int type, const QString &key)
{
    // value() returns null for an unknown type, so no entry is created and nothing happens.
    if (LMHotkey *hotkey = LMHotkey::s_hotkeys.value(type))
        hotkey->setKey(key);
}

bool LMSettingWidget::captureHotkey(LMLineEdit *field, int key, Qt::KeyboardModifiers modifiers)
{
    // Type number of the field: index 0 gives type 1.
    const int t = int(m_hotkeyEdits.indexOf(field)) + 1;
    // Delete or Backspace clears both the field and the stored hotkey.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        field->clear();
        setHotkey(t, QString());
        return true;
    }
    // Any non-letter key is swallowed and leaves the field unchanged, e.g. Ctrl+5.
    if (key < Qt::Key_A || key > Qt::Key_Z)
        return true;
    const QString prefix = hotkeyPrefix(modifiers);
    if (prefix.isEmpty())
        return true;
    // Qt::Key_A to Qt::Key_Z have the codes of ASCII 'A' to 'Z', so Ctrl with the a key gives
    // "Ctrl+A".
    const QString c = prefix + QChar(key);
    // Another field holding the same combination is cleared and its hotkey emptied, so each
    // combination stays in one field only. One match is enough, because this step keeps the fields
    // unique.
    for (int i = 0; i < m_hotkeyEdits.size(); ++i) {
        LMLineEdit *other = m_hotkeyEdits.at(i);
        if (other != field && other->text() == c) {
            other->clear();
            setHotkey(i + 1, QString());
            break;
        }
    }
    field->setText(c);
    setHotkey(t, c);
    return true;
}
