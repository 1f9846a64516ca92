#ifndef CXMLENCODING_H
#define CXMLENCODING_H

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

class QTextCodec;

// How the bytes of an XML file stand for its text, found as XML 1.0 says (the byte-order mark,
// else the first bytes, else the encoding that the XML declaration names, else UTF-8) and kept,
// so that the file is written back the way it was read: the same encoding, byte order and mark.
// Only the declaration at the very start of the file counts, never another instruction that
// happens to hold the word "encoding".
class CXmlEncoding
{
    Q_DECLARE_TR_FUNCTIONS(CXmlEncoding)

public:
    // UTF-8 without a mark: what a file without a mark or a declared encoding is.
    CXmlEncoding();

    // Takes the encoding of the file `bytes` and its text into *text. Refuses, saying why in
    // *reason, bytes that are not valid in that encoding or would not come out the same when
    // the text is written back in it, an encoding Qt does not know, a declaration that
    // contradicts the mark, and UTF-16 or UTF-32 without a mark that does not name itself.
    // *shown gets the same in the operator's words, if asked for.
    bool decode(const QByteArray &bytes, QString *text, QString *reason, QString *shown = nullptr);

    // `text` in this encoding, after the mark the file had. A character the encoding cannot hold
    // (only a text that the program puts into the document can have one) becomes a character
    // reference, "&#x…;", as the DOM writes it. False when the bytes would not read back as
    // `text`.
    bool encode(const QString &text, QByteArray *bytes) const;

    // Whether a document written in this encoding must begin with an XML declaration that names
    // it: neither a mark nor UTF-8 shows it by itself.
    bool needsDeclaration() const;

    // The encoding's name and byte order, with "+mark" when the file has one ("UTF-16LE+mark").
    QString name() const;

private:
    QTextCodec *m_codec; // a fixed byte order; it never writes a mark of its own
    QByteArray m_mark;
};

#endif // CXMLENCODING_H
