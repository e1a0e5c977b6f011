/*
 * Implements the hint-text input field: the hint is shown with normal echo while the field is
 * empty and idle, and is cleared on hover, press or focus-in, when a password field switches to
 * dots. Each field owns a network manager sharing one cookie jar, used here for the captcha
 * picture. A finished reply loads its bytes into m_pCaptcha and repaints. Painting draws the base
 * line edit, then a border coloured by focus, hover or the idle colour, the icon area, and the
 * captcha at the right end. Every press rebuilds the captcha address with the current time; only a
 * press over the picture fetches it.
 */
#include "widgets/lmlineedit.h"
#include "widgets/lmwidgethelpers.h"

#include "core/lmcookiejar.h"
#include "core/lmservice.h"
#include "core/lmurls.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPixmap>

LMLineEdit::LMLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_pCaptcha(new QPixmap)
{
    createManager();
}

LMLineEdit::LMLineEdit(QWidget *parent, const QString &icon, const QColor &borderColor, int iconWidth,
                       bool password)
    : QLineEdit(parent)
    , m_nIconWidth(iconWidth)
    , m_strIcon(icon)
    , m_borderColor(borderColor)
    , m_pCaptcha(new QPixmap)
    , m_bPassword(password)
{
    createManager();
}

LMLineEdit::~LMLineEdit()
{
    delete m_pCaptcha;
}

void LMLineEdit::createManager()
{
    m_pManager = new QNetworkAccessManager(this);
    LMCookieJar *jar = sharedCookieJar();
    // setCookieJar makes the manager the jar's parent, so the next line must undo that or the
    // shared jar would be deleted with the first field that goes away.
    m_pManager->setCookieJar(jar);
    jar->setParent(nullptr); // the jar outlives every manager
    // Replies of this manager, the captcha fetches, all end up in replyFinished.
    connect(m_pManager, &QNetworkAccessManager::finished, this, &LMLineEdit::replyFinished);
}

void LMLineEdit::setAppearance(const QColor &borderColor, const QColor &idleColor, const QString &icon,
                               int iconWidth, bool password)
{
    m_borderColor = borderColor;
    m_idleColor = idleColor;
    m_strIcon = icon;
    m_nIconWidth = iconWidth;
    m_bPassword = password;
    // Without an icon area the text gets a 5-pixel left inset instead; setStyleSheet replaces the
    // whole style sheet set before.
    if (iconWidth <= 0)
        setStyleSheet(QStringLiteral("border-left-width:5px;"));
    update();
}

void LMLineEdit::setDefaultText(const QString &text)
{
    m_strDefault = text;
    // Normal echo so that a password field shows the hint as readable text.
    setEchoMode(QLineEdit::Normal);
    setText(text);
}

bool LMLineEdit::isDefaultText() const
{
    return text() == m_strDefault;
}

void LMLineEdit::setCaptchaUrl(const QString &url)
{
    m_strCaptchaUrl = url;
    // Keeps the text clear of the 87-pixel strip where the captcha is drawn, appended to whatever
    // style sheet is already there.
    setStyleSheet(styleSheet() + QStringLiteral("border-right-width:87px;"));
    requestCaptcha();
}

QPixmap LMLineEdit::captcha() const
{
    return *m_pCaptcha;
}

void LMLineEdit::requestCaptcha()
{
    const QUrl url(m_strCaptchaUrl);
    // A malformed or relative address, an empty one included, sends nothing and emits nothing.
    if (!url.isValid() || url.isRelative())
        return;
    boundReply(m_pManager->get(QNetworkRequest(url)));
    emit captchaRequested(m_strCaptchaUrl);
}

void LMLineEdit::replyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    // Freed later, not now, because the manager is still delivering its finished signal; failed
    // replies are freed too.
    reply->deleteLater();
    // On a failed request the previous picture stays and is still drawn.
    if (reply->error() != QNetworkReply::NoError)
        return;
    // A body that is no picture leaves an empty pixmap, which is not drawn.
    m_pCaptcha->loadFromData(reply->readAll());
    update();
}

QColor LMLineEdit::currentBorderColor() const
{
    // The order decides: focus gives the full colour, then hover alpha 200, then the idle colour
    // if one was set, else alpha 150.
    if (hasFocus())
        return m_borderColor;
    if (m_bHover) {
        QColor c = m_borderColor;
        c.setAlpha(200);
        return c;
    }
    if (m_idleColor.isValid())
        return m_idleColor;
    QColor c = m_borderColor;
    c.setAlpha(150);
    return c;
}

void LMLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // The border is drawn into a transparent pixmap of the widget's size first and then copied
    // over the text.
    QPixmap frame(size());
    frame.fill(Qt::transparent);
    {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(currentBorderColor(), 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame);
    drawIconArea(painter, m_nIconWidth, height(), m_strIcon, 0.65);
    if (!m_strCaptchaUrl.isEmpty() && !m_pCaptcha->isNull())
        painter.drawPixmap(width() - m_pCaptcha->width() - 2, 2, *m_pCaptcha);
}

// The hint gives way to real input; a password field starts hiding it from here on.
void LMLineEdit::clearDefaultForInput()
{
    if (text() != m_strDefault)
        return;
    clear();
    // Only reached when the hint was showing, so a field already holding typed text keeps its echo
    // mode.
    setEchoMode(m_bPassword ? QLineEdit::Password : QLineEdit::Normal);
}

void LMLineEdit::enterEvent(QEnterEvent *event)
{
    clearDefaultForInput();
    m_bHover = true;
    update();
    QLineEdit::enterEvent(event);
}

void LMLineEdit::leaveEvent(QEvent *event)
{
    // While focused the field stays ready for typing; the hint comes back on focus-out.
    if (text().isEmpty() && !hasFocus()) {
        setEchoMode(QLineEdit::Normal);
        setText(m_strDefault);
    }
    m_bHover = false;
    update();
    QLineEdit::leaveEvent(event);
}

void LMLineEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    clearDefaultForInput();
    update();
}

void LMLineEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // With no hint set nothing is restored, and a field that is still hovered waits for
    // leaveEvent.
    if (text().isEmpty() && !m_bHover && !m_strDefault.isEmpty()) {
        setEchoMode(QLineEdit::Normal);
        setText(m_strDefault);
    }
    update();
}

void LMLineEdit::mouseMoveEvent(QMouseEvent *event)
{
    event->accept(); // no drag selection
}

void LMLineEdit::mousePressEvent(QMouseEvent *event)
{
    if (!m_strCaptchaUrl.isEmpty()) {
        // The address text decides the kind: one containing "login" reloads the login captcha, any
        // other the register one.
        const QString base = m_strCaptchaUrl.contains(QLatin1String("login")) ? LMUrls::loginCaptcha()
                                                                              : LMUrls::registerCaptcha();
        // The current seconds since the epoch go into the query, so each request asks for a new
        // address.
        m_strCaptchaUrl = base + QString::fromLatin1(LMUrls::kCaptchaQuery)
                                     .arg(QDateTime::currentSecsSinceEpoch());
        const int x = int(event->position().x());
        const int w = m_pCaptcha->width();
        // The picture spans x strictly between width - w - 2 and width - 2: with w = 70 in a
        // 300-wide field, x from 229 to 297 reloads; with no picture loaded (w = 0) no x
        // qualifies.
        if (x > width() - w - 2 && x < width() - 2)
            requestCaptcha();
    }
    // Every press clears the hint; the base handler is not called, so the click does not place the
    // cursor.
    clearDefaultForInput();
    event->accept();
}
