#pragma once

#include "core/lmsmallinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <QList>
#include <QPointer>

struct LMUserInfo;
class LMOperatorWidget;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// "我的小号": the signed-in user's alt accounts, one table row each, with the controls to
// add or register more. Made once by the hall and only hidden when closed.
class LMSmallHomeWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMSmallHomeWidget(QWidget *parent = nullptr);
    ~LMSmallHomeWidget() override;

    // Asks the service for the signed-in user's list; the old rows stay until it answers.
    void requestList();
    // Inserts one row for info at row.
    void addRow(int row, const LMSmallInfo &info);

    QTableWidget *table() const { return m_pTable; }
    QLabel *countLabel() const { return m_pCountLabel; }
    QStackedWidget *bottomBar() const { return m_pBottomBar; }
    QPushButton *addButton() const { return m_pAddButton; }
    QLabel *registerLink() const { return m_pRegisterLink; }
    bool parentListed() const { return m_bParentListed; }
    // Carries the list request; its finished() comes after the window has handled a reply.
    QNetworkAccessManager *manager() const { return m_pManager; }
    // The operator widget of a row (null when there is none).
    LMOperatorWidget *operatorAt(int row) const;

protected:
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void slot_addsmall_clicked();
    void slot_smalllist_request(QNetworkReply *reply);
    void slot_changenote(int row, const QString &newnote);
    void slot_delsuccess(int row);
    void slot_updatebindgame(int row, const LMSmallInfo &info);

private:
    void fillList(const QList<LMSmallInfo> &accounts);
    void fillRow(int row, const LMSmallInfo &info);
    void updateCount();
    void registerAndBind();

    QNetworkAccessManager *m_pManager = nullptr;
    LMUserInfo *m_pUser = nullptr;
    bool m_bParentListed = false;

    QLabel *m_pCountLabel = nullptr;
    QTableWidget *m_pTable = nullptr;
    QStackedWidget *m_pBottomBar = nullptr;
    QPushButton *m_pAddButton = nullptr;
    QLabel *m_pRegisterLink = nullptr;
    QLabel *m_pHintLabel = nullptr;
    QLabel *m_pRefusalLabel = nullptr;
    QPointer<QNetworkReply> m_pPending;
};
