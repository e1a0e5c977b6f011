#pragma once

#include <QString>

struct LMSmallInfo;
class LMLineEdit;
class LMToolButton;
class QLabel;
class QLineEdit;
class QWidget;

// What the alt-account dialogs built from forms share: the title row, the look of their
// inputs, the error row, the "提示" boxes and the choice of game and server.

// Title text in the title label and the window title; the close button's plain look.
void finishSmallTitle(QWidget *dialog, QLabel *titleLabel, LMToolButton *closeButton, const QString &title);

// The inputs' look (blue border, pale idle border, no icon) and their hint text.
void setSmallEdit(LMLineEdit *edit, const QString &defaultText, bool password);

// The read-only game-and-server field: filled only by the selection window.
void setSmallGameEdit(LMLineEdit *edit);

// Empty, or the hint text typed in, counts as nothing entered.
bool isSmallBlank(const LMLineEdit *edit);

// The error row shows text (an empty text clears it).
void showSmallError(QLabel *errorRow, const QString &text);

// A message box titled "提示"; returns 1 for OK or the close button, 0 for Cancel.
int showSmallMessage(QWidget *parent, const QString &text, bool withCancel = false);

// Runs the game-and-server selection window. On OK with a complete choice, copies it into
// info (gid, sid, server_name, game_name_public, platform), shows it in gameEdit and
// returns true; on OK without one, says so in a message box and leaves info as it was.
bool chooseSmallServer(QWidget *owner, LMSmallInfo &info, QLineEdit *gameEdit);
