#include "package/cterminaltext.h"

namespace
{

constexpr char16_t Esc = 0x1b;
constexpr char16_t Bel = 0x07;

bool isC1(char16_t c)
{
    return c >= 0x80 && c <= 0x9f;
}

// C1 controls that open a control string: DCS, SOS, OSC, PM, APC; ESC and the matching
// character 0x40 lower open the same.
bool opensString(char16_t c)
{
    return c == 0x90 || c == 0x98 || c == 0x9d || c == 0x9e || c == 0x9f;
}

} // namespace

QString CTerminalText::plain(const QString &text)
{
    CTerminalText filterer;
    return filterer.filter(text);
}

QString CTerminalText::filter(const QString &piece)
{
    QString out;
    out.reserve(piece.size());
    for (const QChar qc : piece) {
        const char16_t c = qc.unicode();
        switch (state) {
        case State::Escape:
            if (c == u'[') {
                state = State::Sequence;
            } else if (c == u']' || c == u'P' || c == u'X' || c == u'^' || c == u'_') {
                state = State::String;
            } else if (c < 0x20 || c > 0x2f) {
                // A final character ends the sequence; a control character breaks it off and
                // counts as itself.
                state = State::Text;
                if (c < 0x20) break;
            }
            continue;
        case State::Sequence:
            if (c < 0x20) {
                state = State::Text;
                break;
            }
            // Parameters and intermediates go on; a final character, or one that has no place
            // in a sequence, ends it.
            if (c > 0x3f) state = State::Text;
            continue;
        case State::String:
        case State::StringEscape:
            // A line end also ends a string left open, so that a broken one hides one line at
            // most.
            if (c == u'\n' || c == u'\r') {
                state = State::Text;
                break;
            }
            if (c == Bel || c == 0x9c || (state == State::StringEscape && c == u'\\'))
                state = State::Text;
            else
                state = c == Esc ? State::StringEscape : State::String;
            continue;
        case State::Text:
            break;
        }

        if (c == Esc) {
            state = State::Escape;
            afterCarriageReturn = false;
            continue;
        }
        if (isC1(c)) {
            if (c == 0x9b) state = State::Sequence;
            if (opensString(c)) state = State::String;
            afterCarriageReturn = false;
            continue;
        }
        if (c == u'\r') {
            out += QLatin1Char('\n');
            afterCarriageReturn = true;
            continue;
        }
        if (c == u'\n') {
            // "\r\n" is one line end.
            if (!afterCarriageReturn) out += QLatin1Char('\n');
            afterCarriageReturn = false;
            continue;
        }
        afterCarriageReturn = false;
        if (c == u'\t' || (c >= 0x20 && c != 0x7f)) out += qc;
    }
    return out;
}
