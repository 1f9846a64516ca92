#include "config/cxmlencoding.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace
{

enum Mib {
    Latin1 = 4,
    Utf8 = 106,
    Utf16BE = 1013,
    Utf16LE = 1014,
    Utf16 = 1015,
    Utf32 = 1017,
    Utf32BE = 1018,
    Utf32LE = 1019
};

bool isUtf16(int mib)
{
    return mib >= Utf16BE && mib <= Utf16;
}

bool isUtf32(int mib)
{
    return mib >= Utf32 && mib <= Utf32LE;
}

bool isUnicode(int mib)
{
    return mib == Utf8 || isUtf16(mib) || isUtf32(mib);
}

// What the first bytes of a file show: a byte-order mark, or, without one, the "<?" of a
// declaration in UTF-16 or UTF-32. The four-byte marks come before the two-byte ones they
// begin with.
struct Signature {
    QByteArray bytes;
    int mib;
    bool mark;
};

const Signature signatures[] = {
    {QByteArray("\xFF\xFE\0\0", 4), Utf32LE, true}, {QByteArray("\0\0\xFE\xFF", 4), Utf32BE, true},
    {QByteArray("\xEF\xBB\xBF", 3), Utf8, true},    {QByteArray("\xFF\xFE", 2), Utf16LE, true},
    {QByteArray("\xFE\xFF", 2), Utf16BE, true},     {QByteArray("<\0\0\0", 4), Utf32LE, false},
    {QByteArray("\0\0\0<", 4), Utf32BE, false},     {QByteArray("<\0?\0", 4), Utf16LE, false},
    {QByteArray("\0<\0?", 4), Utf16BE, false},
};

// UTF-32 by hand: Qt's codec writes four zero bytes more for every character beyond U+FFFF.
QString utf32ToText(const QByteArray &bytes, bool bigEndian, bool *valid)
{
    QString text;
    text.reserve(bytes.size() / 4);
    bool ok = bytes.size() % 4 == 0;
    for (int i = 0; ok && i + 4 <= bytes.size(); i += 4) {
        const auto byte = [&bytes, i](int n) { return uint(uchar(bytes.at(i + n))); };
        const uint code = bigEndian ? byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3)
                                    : byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
        ok = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (!ok) break;
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(ushort(code));
        }
    }
    if (valid) *valid = ok;
    return text;
}

QByteArray utf32ToBytes(const QString &text, bool bigEndian)
{
    const QVector<uint> codes = text.toUcs4();
    QByteArray bytes;
    bytes.reserve(codes.size() * 4);
    for (const uint code : codes) {
        for (int n = 0; n < 4; ++n)
            bytes += char((code >> (bigEndian ? 24 - 8 * n : 8 * n)) & 0xFF);
    }
    return bytes;
}

// The marks are the file's and are handled here, never by the codecs: without this flag Qt's
// UTF-16 codecs write a mark of their own and swallow one that starts the text.
QString toText(const QTextCodec *codec, const QByteArray &bytes, bool *valid = nullptr)
{
    const int mib = codec->mibEnum();
    if (mib == Utf32LE || mib == Utf32BE) return utf32ToText(bytes, mib == Utf32BE, valid);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (valid) *valid = state.invalidChars == 0 && state.remainingChars == 0;
    return text;
}

QByteArray toBytes(const QTextCodec *codec, const QString &text)
{
    const int mib = codec->mibEnum();
    if (mib == Utf32LE || mib == Utf32BE) return utf32ToBytes(text, mib == Utf32BE);
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    return codec->fromUnicode(text.constData(), text.size(), &state);
}

// Whether `bytes` in `codec` read as `text`. Qt's codecs other than the Unicode ones do not
// count what they could not convert; a byte that is not valid in the encoding shows only in
// that it comes back different.
bool readsAs(const QTextCodec *codec, const QByteArray &bytes, const QString &text)
{
    bool valid = false;
    return toText(codec, bytes, &valid) == text && valid;
}

// Whether every surrogate in `text` is half of a pair: a lone one is no character at all.
bool pairedSurrogates(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate()) continue;
        if (!c.isHighSurrogate() || i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
            return false;
        ++i;
    }
    return true;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n');
}

// The encoding that the XML declaration at the start of `head` names, empty when it names none;
// *declared tells whether a declaration stands there at all. "<?xml" must be followed by a
// blank: "<?xml-stylesheet ...?>" is another instruction, whatever it holds.
QString declaredEncoding(const QString &head, bool *declared)
{
    *declared = false;
    const QLatin1String open("<?xml");
    if (!head.startsWith(open) || head.size() <= open.size() || !isBlank(head.at(open.size())))
        return QString();
    const int end = head.indexOf(QLatin1String("?>"), open.size());
    if (end < 0) return QString(); // the XML reader refuses it
    *declared = true;
    const QString inside = head.left(end);
    static const QRegularExpression attribute(QStringLiteral(
        "[ \\t\\r\\n]+([A-Za-z]+)[ \\t\\r\\n]*=[ \\t\\r\\n]*(?:\"([^\"]*)\"|'([^']*)')"));
    for (int at = open.size();;) {
        const QRegularExpressionMatch match = attribute.match(
            inside, at, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
        if (!match.hasMatch()) return QString();
        if (match.captured(1) == QLatin1String("encoding"))
            return match.captured(2).isEmpty() ? match.captured(3) : match.captured(2);
        at = match.capturedEnd();
    }
}

// Whether the encoding a declaration names fits the byte order the first bytes show.
bool fits(int shown, int named)
{
    if (shown == Utf8) return named == Utf8;
    if (isUtf16(shown)) return named == Utf16 || named == shown;
    return named == Utf32 || named == shown;
}

} // namespace

CXmlEncoding::CXmlEncoding() : m_codec(QTextCodec::codecForMib(Utf8)) {}

bool CXmlEncoding::decode(const QByteArray &bytes, QString *text, QString *reason, QString *shown)
{
    QString unused;
    if (!shown) shown = &unused;
    int seen = 0;
    QByteArray mark;
    for (const Signature &signature : signatures) {
        if (!bytes.startsWith(signature.bytes)) continue;
        seen = signature.mib;
        if (signature.mark) mark = signature.bytes;
        break;
    }
    const QByteArray body = bytes.mid(mark.size());

    // The declaration is read in the code units the first bytes show; in an 8-bit encoding its
    // ASCII reads the same in all that XML can declare.
    bool declared = false;
    const QTextCodec *family = QTextCodec::codecForMib(seen && seen != Utf8 ? seen : Latin1);
    const QString named = declaredEncoding(toText(family, body.left(1024)), &declared);

    QTextCodec *codec = QTextCodec::codecForMib(seen ? seen : Utf8);
    if (!named.isEmpty()) {
        QTextCodec *namedCodec = QTextCodec::codecForName(named.toLatin1());
        if (!namedCodec) {
            *reason = QStringLiteral("declares the unknown encoding \"%1\"").arg(named);
            *shown = tr("объявлена неизвестная кодировка %1").arg(named);
            return false;
        }
        const int namedMib = namedCodec->mibEnum();
        if (seen ? !fits(seen, namedMib) : isUtf16(namedMib) || isUtf32(namedMib)) {
            *reason = QStringLiteral("declares %1, but its first bytes show %2")
                          .arg(named, seen ? QString::fromLatin1(codec->name())
                                           : QStringLiteral("an 8-bit encoding"));
            *shown = tr("объявлена кодировка %1, а первые байты файла показывают %2")
                         .arg(named,
                              seen ? QString::fromLatin1(codec->name()) : tr("8-битную кодировку"));
            return false;
        }
        if (!seen) codec = namedCodec;
    } else if (seen && mark.isEmpty()) {
        *reason = QStringLiteral("%1 without a byte-order mark must name its encoding")
                      .arg(QString::fromLatin1(codec->name()));
        *shown = tr("файл в %1 без метки порядка байтов не называет свою кодировку")
                     .arg(QString::fromLatin1(codec->name()));
        return false;
    }

    bool valid = false;
    *text = toText(codec, body, &valid);
    if (!valid || toBytes(codec, *text) != body || !pairedSurrogates(*text)) {
        *reason = QStringLiteral("holds bytes that are not valid %1")
                      .arg(QString::fromLatin1(codec->name()));
        // The line of the first byte the codec could not read, where it shows one.
        const int bad = text->indexOf(QChar(QChar::ReplacementCharacter));
        *shown =
            bad < 0
                ? tr("байты, недопустимые в кодировке %1").arg(QString::fromLatin1(codec->name()))
                : tr("байты, недопустимые в кодировке %1, строка %2")
                      .arg(QString::fromLatin1(codec->name()))
                      .arg(text->leftRef(bad).count(QLatin1Char('\n')) + 1);
        return false;
    }
    // A codec that does not read the declaration's ASCII as ASCII gives another text than the
    // one the encoding was taken from.
    bool again = false;
    if (!named.isEmpty() && declaredEncoding(text->left(1024), &again) != named) {
        *reason = QStringLiteral("declares %1, which does not read its own declaration").arg(named);
        *shown = tr("объявлена кодировка %1, в которой не читается само объявление").arg(named);
        return false;
    }
    m_codec = codec;
    m_mark = mark;
    return true;
}

bool CXmlEncoding::encode(const QString &text, QByteArray *bytes) const
{
    QByteArray content = toBytes(m_codec, text);
    // The Unicode encodings hold every character; a lone surrogate never gets this far.
    if (!isUnicode(m_codec->mibEnum()) && !readsAs(m_codec, content, text)) {
        QString referenced;
        for (int i = 0; i < text.size(); ++i) {
            const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() &&
                              text.at(i + 1).isLowSurrogate();
            const QString character = text.mid(i, pair ? 2 : 1);
            if (character.at(0).unicode() < 0x80 ||
                readsAs(m_codec, toBytes(m_codec, character), character)) {
                referenced += character;
            } else {
                const uint code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                       : text.at(i).unicode();
                referenced += QLatin1String("&#x") + QString::number(code, 16) + QLatin1Char(';');
            }
            if (pair) ++i;
        }
        content = toBytes(m_codec, referenced);
        if (!readsAs(m_codec, content, referenced)) return false;
    }
    *bytes = m_mark + content;
    return true;
}

bool CXmlEncoding::needsDeclaration() const
{
    return m_mark.isEmpty() && m_codec->mibEnum() != Utf8;
}

QString CXmlEncoding::name() const
{
    return QString::fromLatin1(m_codec->name()) +
           (m_mark.isEmpty() ? QString() : QStringLiteral("+mark"));
}
