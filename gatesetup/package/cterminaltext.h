#ifndef CTERMINALTEXT_H
#define CTERMINALTEXT_H

#include <QString>

// What a tool writes for a terminal, as plain text for a label or a text box: escape and control
// sequences (colours, cursor moves, window titles) are dropped, line ends become "\n" (a lone
// carriage return, a tool redrawing its line, starts a new one), a tab stays, any other control
// character goes. Fed piece by piece, as the output arrives: a sequence split between two pieces
// is still recognised.
class CTerminalText
{
public:
    // The plain text of the next piece.
    QString filter(const QString &piece);

    // The plain text of a whole output.
    static QString plain(const QString &text);

private:
    enum class State {
        Text,
        Escape,       // after ESC
        Sequence,     // a control sequence (ESC [ or CSI): up to its final character
        String,       // a control string (OSC, DCS, ...): up to BEL or the string terminator
        StringEscape, // an ESC inside a control string: ESC \ ends it
    };

    State state = State::Text;
    bool afterCarriageReturn = false;
};

#endif // CTERMINALTEXT_H
