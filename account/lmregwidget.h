#pragma once

#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class LMRegWidget;
}
class LMLineEdit;

// The registration window: made once at start-up, shown by message 2024. A successful
// registration signs the new account in at once, like a sign-in.
class LMRegWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMRegWidget(QWidget *parent = nullptr);
    ~LMRegWidget() override;

protected:
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void slot_btnreg_clicked();

private:
    void showErrorInfo(const QString &text);
    // Empty text, or the hint text typed in, counts as nothing entered.
    static bool isBlank(const LMLineEdit *box);

    std::unique_ptr<Ui::LMRegWidget> m_ui;
    LMLineEdit *m_pUserBox = nullptr;
    LMLineEdit *m_pPassBox = nullptr;
    LMLineEdit *m_pRepassBox = nullptr;
    LMLineEdit *m_pVerifyBox = nullptr;
};
