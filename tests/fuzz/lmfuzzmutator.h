#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

// Makes test inputs from seeds: byte-level mutations (flips, cuts, repeats, splices),
// JSON-aware ones (a value swapped for one of another type, deep nesting, bad UTF-8,
// extreme numbers) and whole JSON documents generated from nothing. Deterministic for a
// given seed, so a failing input can be made again.
class LMFuzzMutator final
{
public:
    explicit LMFuzzMutator(quint32 seed) : m_random(seed) {}

    QByteArray next(const QList<QByteArray> &seeds);
    QByteArray generateJson(int depth);

private:
    QByteArray mutate(QByteArray input, const QList<QByteArray> &seeds);
    QByteArray swapValue(const QByteArray &input);
    int below(int n) { return n <= 0 ? 0 : int(m_random.bounded(quint32(n))); }

    QRandomGenerator m_random;
};
