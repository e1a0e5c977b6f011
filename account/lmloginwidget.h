#pragma once

#include "core/lmuserinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class LMLoginWidget;
}
class LMComboBox;
class LMLineEdit;

// The sign-in window: made once at start-up, shown by message 2025, hidden after a
// successful sign-in (the hall takes over through message 2026).
class LMLoginWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMLoginWidget(QWidget *parent = nullptr);
    ~LMLoginWidget() override;

    // The remembered user before sign-in, the signed-in user after it.
    const LMUserInfo &userInfo() const { return m_userInfo; }

protected:
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void slotIWebEvent(QString name, int argc, void *argv);
    void slot_btnlogin_clicked();
    void slot_cbrem_stateChanged(int state);
    void slot_cbauto_stateChanged(int state);
    void slotAutoLogin();

private:
    void applyUserInfo(LMUserInfo info);
    void showErrorInfo(const QString &text);
    void showVerifyCode(int extraHeight);
    void refreshCaptcha();

    // The remembered password lives in the system keyring, not in login.ini.
    // Returns whether the keyring still has to be asked (readRememberedPassword, which does
    // not wait: a keyring can take seconds to answer).
    bool loadRememberedPassword();
    void readRememberedPassword();
    void storeRememberedPassword();
    void noteKeyringMissing();

    std::unique_ptr<Ui::LMLoginWidget> m_ui;
    LMComboBox *m_pUserBox = nullptr;
    LMLineEdit *m_pPassBox = nullptr;
    LMLineEdit *m_pVerifyBox = nullptr;

    bool m_bVerifyShown = false;
    LMUserInfo m_userInfo;

    enum class Keyring { Unknown, Available, Missing };
    Keyring m_keyring = Keyring::Unknown;
    bool m_bKeyringNoticeShown = false;
    bool m_bPasswordPending = false;  // the keyring has not answered yet
    bool m_bAutoLoginDue = false;     // the automatic sign-in waits for that answer
};
