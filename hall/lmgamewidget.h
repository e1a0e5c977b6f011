#pragma once

#include "core/lmcombineddata.h"
#include "widgets/lmbaseforewidget.h"

#include <QList>
#include <QString>

namespace Ui {
class LMGameWidget;
}

class LMToolButton;

// A game detached from the hall into a window of its own. It takes over the game's page
// host record and shows the same page window in its body; "合并窗口" gives the game back.
class LMGameWidget : public LMBaseForeWidget
{
    Q_OBJECT

public:
    LMGameWidget();
    ~LMGameWidget() override;

    // Takes the game (once, from the hall's split): the page moves into this window.
    void attach(const _combined_data &data);
    const _combined_data &data() const { return m_data; }
    // The widget the page fills: the window less its top row and a 1-pixel frame.
    QWidget *body() const { return m_pBody; }
    static QRect pageRect(const QRect &window);

    bool winEvent(uint message, quintptr wParam, quintptr lParam, qintptr *result) override;

signals:
    void signal_combined(_combined_data data);

public slots:
    void slotLMtoolClicked();
    void slot_kill_webprocess();
    void slot_visible_splited(bool bvis);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    void drawBackground(QPainter &painter) override;
    void createTitleBar() override;
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    void applyLayeredStyle() override;
    void createShadow() override;

    void onMove(const LMNativeMessage &msg, qintptr *result) override;
    void onSize(const LMNativeMessage &msg, qintptr *result) override;
    bool onNcHitTest(const LMNativeMessage &msg, qintptr *result) override;
    void onSysCommand(const LMNativeMessage &msg, qintptr *result) override;
    void onNcLButtonDown(const LMNativeMessage &msg, qintptr *result) override;
    void onActivate(const LMNativeMessage &msg, qintptr *result) override;

private:
    void placePage(bool show);
    void openRedirect(const QString &target);

    Ui::LMGameWidget *m_pUi;
    QList<LMToolButton *> m_windowButtons;
    _combined_data m_data;
    QList<LMToolButton *> m_toolButtons;
    QString m_strCredential;
    QWidget *m_pBody = nullptr;
    bool m_bCombined = false;
};
