// A tool's terminal output as the rows and the log show it: fed in any pieces it gives the same
// text as whole, and that text holds no escape or other control character but line end and tab.
//
// Input: the places to cut (a count, then bytes), then the output.
// Seeds: fuzz/seeds/terminal_text

#include "fuzzsupport.h"

#include "package/cterminaltext.h"

#include <QString>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    std::vector<int> cuts(input.byte() % 8);
    for (int &cut : cuts) cut = input.byte();
    const std::string bytes = input.text();
    const QString output = QString::fromUtf8(bytes.data(), int(bytes.size()));

    const QString whole = CTerminalText::plain(output);
    for (const QChar c : whole) {
        const ushort u = c.unicode();
        FUZZ_CHECK(u == '\n' || u == '\t' || (u >= 0x20 && u != 0x7f && (u < 0x80 || u > 0x9f)));
    }

    CTerminalText terminal;
    QString pieces;
    int from = 0;
    for (const int cut : cuts) {
        const int to = qMin(output.size(), from + cut);
        pieces += terminal.filter(output.mid(from, to - from));
        from = to;
    }
    pieces += terminal.filter(output.mid(from));
    FUZZ_CHECK(pieces == whole);
    return 0;
}
