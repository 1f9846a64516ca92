/*
 * Checks that CTerminalText reduces terminal output to plain text: escape sequences and control
 * characters go, while line ends, tabs and all other text stay. Each row is filtered twice, once
 * piece by piece through one object and once joined, through the static plain(). Both must give
 * the same text, so where the output happens to be cut can never matter.
 */
#include "package/cterminaltext.h"
#include "pagetestutil.h"

#include <QtTest>

using pagetest::strings;

class TestCTerminalText : public QObject
{
    Q_OBJECT

private slots:
    void plainText_data();
    void plainText();
};

void TestCTerminalText::plainText_data()
{
    QTest::addColumn<QStringList>("pieces"); // fed one after another
    QTest::addColumn<QString>("text");

    QTest::newRow("colours") << strings({"\x1b[1;31mОшибка\x1b[0m: нет\n"})
                             << QStringLiteral("Ошибка: нет\n");
    QTest::newRow("a sequence split between pieces")
        << strings({"a\x1b", "[1;", "31mb\x1b[", "0m"}) << QStringLiteral("ab");
    QTest::newRow("cursor moves and private modes")
        << strings({"\x1b[2K\x1b[1G\x1b[?25lx\x1b[?25h\x1b(B"}) << QStringLiteral("x");
    QTest::newRow("window title ended by BEL")
        << strings({"\x1b]0;title\x07text"}) << QStringLiteral("text");
    QTest::newRow("string ended by ST, split")
        << strings({"\x1bP1;2", "|data\x1b", "\\after"}) << QStringLiteral("after");
    // The one-character forms of the controls: U+009B opens a sequence as ESC [ does, and U+009D
    // opens a string that U+009C ends. Given as QStringLiteral, because these are code points and
    // not single bytes of UTF-8.
    QTest::newRow("C1 controls") << QStringList{QStringLiteral("\u009b2Jx\u009d0;t\u009cy\u0085z")}
                                 << QStringLiteral("xyz");
    QTest::newRow("line ends") << strings({"a\r\nb\rc\n"}) << QStringLiteral("a\nb\nc\n");
    QTest::newRow("CR LF split between pieces")
        << strings({"a\r", "\nb"}) << QStringLiteral("a\nb");
    // The literal is split before "c", which would otherwise be read as one more hex digit of
    // \x01.
    QTest::newRow("other controls") << strings({"a\tb\x07\x08\x7f\x01"
                                                "c"})
                                    << QStringLiteral("a\tbc");
    // A string left open hides the rest of its line only.
    QTest::newRow("string never ended")
        << strings({"\x1b]0;no end\nnext"}) << QStringLiteral("\nnext");
    // A line end inside an unfinished sequence drops the sequence but is itself kept.
    QTest::newRow("escape broken off by a line end")
        << strings({"a\x1b\nb\x1b[12\nc"}) << QStringLiteral("a\nb\nc");
    QTest::newRow("markup and other scripts stay")
        << QStringList{QStringLiteral("<b>Пакет</b> & 漢字 \U0001F600")}
        << QStringLiteral("<b>Пакет</b> & 漢字 \U0001F600");
}

void TestCTerminalText::plainText()
{
    QFETCH(QStringList, pieces);
    // One object for all pieces of a row, since it has to remember a sequence left open by the
    // piece before.
    CTerminalText filter;
    QString text;
    for (const QString &piece : pieces)
        text += filter.filter(piece);
    QTEST(text, "text");
    QTEST(CTerminalText::plain(pieces.join(QString())), "text");
}

QTEST_GUILESS_MAIN(TestCTerminalText)
#include "tst_cterminaltext.moc"
