#pragma once

#include "widgets/lmbaseforewidget.h"

#include <memory>

namespace Ui {
class inputurl;
}

// The dialog "自定义输入" behind the global shortcut "Ctrl+Alt+J": the user types any game
// address, which opens as a game tab without the game rules.
class LMInputURLWidget final : public LMBaseForeWidget
{
    Q_OBJECT

public:
    explicit LMInputURLWidget(QWidget *parent = nullptr);
    ~LMInputURLWidget() override;

    QString text() const;

    // The address to open for a typed text: empty when it is no valid http or https
    // address (other schemes would hand a page host local files or scripts).
    static QString gameAddress(const QString &typed);

protected:
    void showEvent(QShowEvent *event) override;
    void initUi() override;
    void initConnections() override;

private:
    std::unique_ptr<Ui::inputurl> m_ui;
};
