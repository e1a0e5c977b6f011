/*
 * Runs the note-change dialog for one alt account: setInfo shows the account's name and game, the
 * OK button checks that a note was typed, keeps it in m_strNote and closes with accept, so the
 * caller reads the note only after a result of 1.
 */
#include "alt/lmsmallmodifynotewidget.h"
#include "ui_lmsmallmodifynotewidget.h"

#include "alt/lmsmallforms.h"
#include "alt/lmsmallservice.h"

LMSmallModifyNoteWidget::LMSmallModifyNoteWidget(QWidget *parent)
    : LMBaseForeWidget(parent, QString(), false, true)
    , m_ui(std::make_unique<Ui::SmallModifyNote>())
{
    m_nTitleHeight = 31;
    initUi();
    // Runs after initUi because the title label and close button exist only once setupUi has run.
    finishSmallTitle(this, m_ui->lbtitle, m_ui->close, QStringLiteral("修改小号"));
}

LMSmallModifyNoteWidget::~LMSmallModifyNoteWidget() = default;

void LMSmallModifyNoteWidget::initUi()
{
    m_ui->setupUi(this);
    setSmallEdit(m_ui->lenote, QStringLiteral("帐号备注说明，选填"), false);
    initConnections();
    initWindow();
}

void LMSmallModifyNoteWidget::initConnections()
{
    connect(m_ui->close, &LMToolButton::released, this, &LMSmallModifyNoteWidget::reject);
    connect(m_ui->pbcancel, &QPushButton::released, this, &LMSmallModifyNoteWidget::reject);
    connect(m_ui->pbok, &QPushButton::released, this, &LMSmallModifyNoteWidget::slot_pbok_clicked);
}

void LMSmallModifyNoteWidget::setInfo(const LMSmallInfo &info)
{
    // Only the name and game are shown; the note field starts with its hint rather than the
    // current note.
    m_ui->lbuser->setText(info.username);
    m_ui->lbgame->setText(smallGameText(info));
}

void LMSmallModifyNoteWidget::slot_pbok_clicked()
{
    // isSmallBlank also treats the hint text as nothing typed, so the dialog stays open and the
    // box explains why.
    if (isSmallBlank(m_ui->lenote)) {
        showSmallMessage(nullptr, QStringLiteral("小号备注不能为空"));
        return;
    }
    m_strNote = m_ui->lenote->text();
    accept();
}
