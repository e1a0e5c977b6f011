#pragma once

#include "widgets/lmbaseforewidget.h"

#include <QList>

#include <memory>

namespace Ui {
class SettingWidget;
}
class LMLineEdit;
class LMToolButton;
struct LMUserInfo;

// The window "系统设置": the signed-in user's general options and the key combinations of
// the eight hotkeys. Every change is stored at once. Made once at start-up (its handle is
// g_hwndSetting) and shown by message 2027.
class LMSettingWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMSettingWidget(QWidget *parent = nullptr);
    ~LMSettingWidget() override;

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;

    // Posted to the hall (g_hwndHall) when the spare page host option changed.
    static constexpr uint SpareHostOptionChanged = 2028;

    // The client's start-with-the-session entry (a desktop entry in the autostart folder).
    static QString autostartEntryPath();

private slots:
    void slotLMToolbtnClicked();
    void slot_cbautostart_stateChanged(int state);
    void slot_cbautologin_stateChanged(int state);
    void slot_rbmin_toggled(bool bchecked);
    void slot_rbquit_toggled(bool bchecked);
    void slot_cbsparehost_toggled(bool bchecked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void initUi() override;
    void initConnections() override;
    void initWindow() override;

private:
    // Every key press in a hotkey field ends here; true in every case.
    bool captureHotkey(LMLineEdit *field, int key, Qt::KeyboardModifiers modifiers);
    void setHotkey(int type, const QString &key);
    void storeOption(int LMUserInfo::*field, const char *key, int value);
    static void setAutostart(bool on);

    std::unique_ptr<Ui::SettingWidget> m_ui;
    QList<LMToolButton *> m_tabButtons;
    QList<LMLineEdit *> m_hotkeyEdits;
};
