/*
 * Keeps captcha codes in a mutex-guarded table of cookie sessions, each with a last-touched time
 * and one code per kind, and draws codes as noisy PNG pictures. newCode creates or refreshes a
 * session and replaces the code of its kind; check consumes that code whatever the answer.
 * Sessions expire 30 minutes after their last newCode, and the table is capped at 20000 entries.
 * Both limits are enforced only when a new code is made.
 */
#include "site/lmcaptchastore.h"

#include "site/lmsitecrypto.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace {
constexpr qint64 kSessionLifetime = 30 * 60;
constexpr int kMaxSessions = 20000;
}

QString LMCaptchaStore::newCode(const QString &session, const QString &kind, QString *code)
{
    QMutexLocker lock(&m_mutex);
    expire();
    QString id = session;
    if (id.isEmpty() || !m_sessions.contains(id))
        id = LMSiteCrypto::randomToken();
    Session &s = m_sessions[id];
    s.touched = QDateTime::currentSecsSinceEpoch();
    *code = m_fixedCode.isEmpty() ? LMSiteCrypto::randomDigits(4) : m_fixedCode;
    s.codes.insert(kind, *code);
    return id;
}

bool LMCaptchaStore::check(const QString &session, const QString &kind, const QString &answer)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_sessions.find(session);
    if (session.isEmpty() || it == m_sessions.end())
        return false;
    // take removes the code before the comparison, so a wrong answer also spends it and the client
    // needs a new picture. A second use of a right answer fails too.
    const QString expected = it->codes.take(kind);
    return !expected.isEmpty() && expected == answer;
}

void LMCaptchaStore::expire()
{
    const qint64 limit = QDateTime::currentSecsSinceEpoch() - kSessionLifetime;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->touched < limit)
            it = m_sessions.erase(it);
        else
            ++it;
    }
    // A flood of picture requests without cookies must not grow the table without end.
    while (m_sessions.size() > kMaxSessions)
        m_sessions.erase(m_sessions.begin());
}

QByteArray LMCaptchaStore::renderPng(const QString &code, int width, int height, int fontSize)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(238, 244, 252));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 6; ++i) {
        p.setPen(QPen(QColor(rng->bounded(120, 220), rng->bounded(120, 220), rng->bounded(120, 220)), 1));
        p.drawLine(rng->bounded(width), rng->bounded(height), rng->bounded(width), rng->bounded(height));
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(fontSize);
    font.setBold(true);
    p.setFont(font);
    // One cell per character: 80 pixels wide with four digits gives 20-pixel cells centred at 10,
    // 30, 50 and 70. qMax keeps an empty code from dividing by zero.
    const int cell = width / qMax(1, int(code.size()));
    for (int i = 0; i < code.size(); ++i) {
        p.save();
        p.translate(cell * i + cell / 2, height / 2);
        p.rotate(rng->bounded(-20, 21));
        p.setPen(QColor(rng->bounded(20, 110), rng->bounded(40, 110), rng->bounded(90, 170)));
        p.drawText(QRect(-cell / 2, -height / 2, cell, height), Qt::AlignCenter, code.mid(i, 1));
        p.restore();
    }
    p.end();
    // Noise dots are added after the painter ends, one per 30 pixels, so 80 by 35 gets 93 dots.
    for (int i = 0; i < width * height / 30; ++i)
        image.setPixel(rng->bounded(width), rng->bounded(height), qRgb(rng->bounded(256), rng->bounded(256), 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
