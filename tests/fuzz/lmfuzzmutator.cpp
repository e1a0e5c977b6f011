/*
 * Produces fuzz inputs. next() either generates a JSON document from nothing or takes a seed and
 * applies one to four mutations. mutate() picks one of twelve outcomes: byte-level edits, splices
 * with another seed, deep nesting, inserted byte sequences, value swaps, inserted members or
 * growth. kOddValues and kKeys feed mutate, swapValue and generateJson alike. All randomness goes
 * through below() on the one generator member, so the output depends only on the constructor seed
 * and the order of calls.
 */
#include "lmfuzzmutator.h"

namespace {
// A mix of JSON values at type and range edges and fragments that are not valid JSON. Each is used
// as a whole value wherever one is swapped in or generated.
const char *const kOddValues[] = {
    "null", "true", "false", "0", "-1", "200", "200.0", "200.5", "1e999", "-1e999", "9223372036854775808",
    "-9223372036854775809", "18446744073709551616", "\"\"", "\"200\"", "[]", "{}", "[null]", "{\"a\":{}}",
    "\"\\u0000\"", "\"\\ud800\"", "\"\\udfff\\ud800\"", "\"\xff\xfe\"", "\"\xc0\x80\"", "\"\xed\xa0\x80\"",
    "NaN", "Infinity", "0x10", "01", "-", "\"\\", "/*", "//",
};
// Field names used as keys in generated objects and in members put in front of an input.
const char *const kKeys[] = {"status", "message", "data", "uid", "token", "vcode_enable", "version",
                             "download_url", "name", "url", "etime", "plugin_name", "bind_id", "level"};
}

QByteArray LMFuzzMutator::next(const QList<QByteArray> &seeds)
{
    // One in eight inputs is made from nothing; the rest start from a seed, mutated one to
    // four times.
    if (seeds.isEmpty() || below(8) == 0)
        return generateJson(below(6));
    QByteArray input = seeds.at(below(int(seeds.size())));
    // One to four rounds. Each round works on the previous round's result.
    const int rounds = 1 + below(4);
    for (int i = 0; i < rounds; ++i)
        input = mutate(input, seeds);
    return input;
}

// The input is taken by value and changed in place. size is captured on entry, so every case sees
// the length before its own insertions.
QByteArray LMFuzzMutator::mutate(QByteArray input, const QList<QByteArray> &seeds)
{
    const int size = int(input.size());
    switch (below(12)) {
    case 0: // flip bits
        // The size > 0 guard means an empty input passes through unchanged. Between 1 and 8 flips
        // are made.
        for (int i = 0, n = 1 + below(8); i < n && size > 0; ++i)
            input[below(size)] = char(input.at(below(size)) ^ (1 << below(8)));
        return input;
    case 1: // truncate
        // below(size + 1) gives 0..size, so the result may be empty or the whole input.
        return input.left(below(size + 1));
    case 2: // cut out a range
        if (size > 0) {
            const int at = below(size);
            // The length is 1..min(64, size - at), so the cut never runs past the end. For
            // example, size 10 and at 7 removes 1 to 3 bytes.
            input.remove(at, 1 + below(qMin(64, size - at)));
        }
        return input;
    case 3: // repeat a range
        if (size > 0) {
            const int at = below(size);
            // mid stops at the end, so part may be shorter than asked. It is repeated 1 to 16
            // times and inserted at any position from 0 to size.
            const QByteArray part = input.mid(at, 1 + below(64));
            input.insert(below(size + 1), part.repeated(1 + below(16)));
        }
        return input;
    case 4: // random bytes
        for (int i = 0, n = 1 + below(16); i < n; ++i)
            input.insert(below(int(input.size()) + 1), char(below(256)));
        return input;
    case 5: // splice with another seed
        if (!seeds.isEmpty()) {
            const QByteArray &other = seeds.at(below(int(seeds.size())));
            // Joins a head of this input (0..size bytes) to a tail of another seed starting
            // anywhere in it.
            return input.left(below(size + 1)) + other.mid(below(int(other.size()) + 1));
        }
        return input;
    case 6: // deep nesting, deep enough to break a recursive reader without a limit
    {
        // One time in four the depth is 100000 levels; otherwise it is 1 to 2000.
        const int depth = below(4) == 0 ? 100000 : 1 + below(2000);
        const char open = below(2) ? '[' : '{';
        // Object levels each open {"a": so every level has a key. No closing brackets are added.
        QByteArray nest = open == '[' ? QByteArray(depth, '[') : QByteArray("{\"a\":").repeated(depth);
        const int at = below(size + 1);
        return input.left(at) + nest + input.mid(at);
    }
    case 7: // bad UTF-8 inside a string or anywhere
    {
        static const char *const bad[] = {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xe4\xb8", "\xf4\x90\x80\x80", "\x80"};
        // The chosen sequence goes at any position from 0 to size, inside a string or not.
        input.insert(below(size + 1), bad[below(int(std::size(bad)))]);
        return input;
    }
    case 8:
    case 9:
        // Two of the twelve outcomes, so a value swap is twice as likely as any other single case.
        return swapValue(input);
    case 10: // a key the parsers read, with an odd value, in front
    {
        const QByteArray member = QByteArray("\"") + kKeys[below(int(std::size(kKeys)))] + "\":"
                + kOddValues[below(int(std::size(kOddValues)))] + ",";
        // Only the first '{' gets the member, and an input with none comes back unchanged. Because
        // of the trailing ',', "{}" becomes {"key":value,}.
        const int brace = int(input.indexOf('{'));
        if (brace >= 0)
            input.insert(brace + 1, member);
        return input;
    }
    default: // grow: a long string or many members
        // Inserts either 1 to 70000 'x' bytes or 1 to 5000 "k":1, members.
        if (below(2))
            input.insert(below(size + 1), QByteArray(1 + below(70000), 'x'));
        else
            input.insert(below(size + 1), QByteArray("\"k\":1,").repeated(1 + below(5000)));
        return input;
    }
}

QByteArray LMFuzzMutator::swapValue(const QByteArray &input)
{
    // Replaces the value after some ':' (up to the next ',' '}' or ']') with an odd one.
    QList<int> colons;
    // Every ':' byte is a candidate, including ones inside strings.
    for (int i = 0; i < input.size(); ++i) {
        if (input.at(i) == ':')
            colons.append(i);
    }
    if (colons.isEmpty())
        return input;
    const int start = colons.at(below(int(colons.size()))) + 1;
    int end = start;
    int nesting = 0;
    bool quoted = false;
    // Inside quotes a backslash skips the next byte. Outside them, brackets raise nesting, and a
    // closing bracket or comma at nesting 0 ends the value. In {"a":[1,2],"b":3}, the scan from
    // '[' passes the inner comma, drops to 0 at ']' and stops at the next ','. The result is
    // {"a":<odd>,"b":3}.
    for (; end < input.size(); ++end) {
        const char c = input.at(end);
        if (quoted) {
            if (c == '\\')
                ++end;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '[' || c == '{')
            ++nesting;
        else if ((c == ']' || c == '}') && nesting-- == 0)
            break;
        else if (c == ',' && nesting == 0)
            break;
    }
    // If no end was found the scan ran off the input, mid gives nothing, and the value runs to the
    // end.
    return input.left(start) + kOddValues[below(int(std::size(kOddValues)))] + input.mid(end);
}

QByteArray LMFuzzMutator::generateJson(int depth)
{
    // At depth 0 or below only the five scalar kinds are drawn, which ends the recursion. Arrays
    // and objects get 0 to 5 members.
    const int kind = depth <= 0 ? below(5) : below(7);
    switch (kind) {
    case 0: return "null";
    case 1: return below(2) ? "true" : "false";
    // A random signed 64-bit value shifted right by 0 to 63 places, so magnitudes range from small
    // to full width.
    case 2: return QByteArray::number(qint64(m_random.generate64()) >> below(64));
    case 3: return kOddValues[below(int(std::size(kOddValues)))];
    case 4: {
        QByteArray s = "\"";
        // Printable ASCII bytes 32..126. Quotes and backslashes are replaced, so the string stays
        // well-formed.
        for (int i = 0, n = below(40); i < n; ++i)
            s += char(32 + below(95));
        return s.replace('"', '\'').replace('\\', '/') + '"';
    }
    case 5: {
        QByteArray a = "[";
        for (int i = 0, n = below(6); i < n; ++i)
            a += (i ? "," : "") + generateJson(depth - 1);
        return a + "]";
    }
    default: {
        QByteArray o = "{";
        for (int i = 0, n = below(6); i < n; ++i)
            o += QByteArray(i ? "," : "") + "\"" + kKeys[below(int(std::size(kKeys)))] + "\":" + generateJson(depth - 1);
        return o + "}";
    }
    }
}
