#pragma once

#include "core/lmsmallinfo.h"
#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class SmallReg;
}

// "注册小号": registers a new site account, to be bound as an alt account next.
class LMSmallRegWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMSmallRegWidget(QWidget *parent = nullptr);
    ~LMSmallRegWidget() override;

    // The registered account (uid, username, password), valid after the dialog returned 1.
    // The password stays in memory only.
    LMSmallInfo info() const { return m_info; }

protected:
    void initUi() override;
    void initConnections() override;
    void initWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void slot_pbok_clicked();

private:
    std::unique_ptr<Ui::SmallReg> m_ui;
    LMSmallInfo m_info;
};
