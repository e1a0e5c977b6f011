/*
 * Holds the helpers the form-based alt-account dialogs share: the title row, the look of the line
 * edits, the error row, the message box and the game-and-server choice. The choice helper runs the
 * selection window and copies its answer, left in five globals, into the caller's record and game
 * field.
 */
#include "alt/lmsmallforms.h"

#include "alt/lmsmallselectserverwidget.h"
#include "browser/lmaximpl.h"
#include "core/lmsmallinfo.h"
#include "widgets/lmlineedit.h"
#include "widgets/lmmsgbox.h"
#include "widgets/lmtoolbutton.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <memory>

namespace {

// Passed to every input as its border colour and idle border colour.
const QColor kBorderColor(64, 156, 247);
const QColor kIdleColor(197, 217, 243);

const char kCloseStyle[] = "QToolButton{border:none;border-image:url(:/pub/close)}"
                           "QToolButton:hover{border-image:url(:/pub/closehover)}"
                           "QToolButton:pressed{border-image:url(:/pub/closeclick)}";

} // namespace

void finishSmallTitle(QWidget *dialog, QLabel *titleLabel, LMToolButton *closeButton, const QString &title)
{
    closeButton->setPlain(true);
    closeButton->setStyleSheet(QString::fromLatin1(kCloseStyle));
    titleLabel->setText(title);
    dialog->setWindowTitle(title);
}

void setSmallEdit(LMLineEdit *edit, const QString &defaultText, bool password)
{
    // An empty icon path and 0 leave the input without an icon; password decides whether the text
    // is hidden.
    edit->setAppearance(kBorderColor, kIdleColor, QString(), 0, password);
    // An empty hint sets no default text, so the input starts without one.
    if (!defaultText.isEmpty())
        edit->setDefaultText(defaultText);
}

void setSmallGameEdit(LMLineEdit *edit)
{
    setSmallEdit(edit, QString(), false);
    // The label is real text rather than a hint, so it stays until a choice replaces it.
    edit->setText(QStringLiteral("选择游戏及区服"));
    edit->setReadOnly(true);
}

bool isSmallBlank(const LMLineEdit *edit)
{
    return edit->text().isEmpty() || edit->isDefaultText();
}

void showSmallError(QLabel *errorRow, const QString &text)
{
    if (text.isEmpty())
        errorRow->clear();
    else
        errorRow->setText(text);
}

int showSmallMessage(QWidget *parent, const QString &text, bool withCancel)
{
    return LMMsgBox::ask(parent, text, withCancel);
}

bool chooseSmallServer(QWidget *owner, LMSmallInfo &info, QLineEdit *gameEdit)
{
    {
        // The selector is destroyed at the end of this block; its answer is read afterwards from
        // the globals.
        const auto selector = std::make_unique<LMSmallSelectServerWidget>(nullptr);
        if (selector->execModal() != 1)
            return false;
    }
    // The page's call, in order: sid, gid, platform, game name, server name.
    const QString sid = g_strCppArg1;
    const QString gid = g_strCppArg2;
    const QString platform = g_strCppArg3;
    const QString gameName = g_strCppArg4;
    const QString serverName = g_strCppArg5;
    // Platform is copied but not checked, so an empty platform still counts as a complete choice.
    if (gid.isEmpty() || sid.isEmpty() || serverName.isEmpty() || gameName.isEmpty()) {
        showSmallMessage(owner, QStringLiteral("该小号尚未选择\n绑定的游戏或者区服"), true);
        return false;
    }
    info.gid = gid;
    info.sid = sid;
    info.server_name = serverName;
    info.game_name_public = gameName;
    info.platform = platform;
    gameEdit->setText(gameName + QStringLiteral("  ") + serverName);
    return true;
}
