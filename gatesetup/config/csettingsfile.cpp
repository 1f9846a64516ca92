#include "config/csettingsfile.h"

#include "systemerror.h"

#include <QDebug>
#include <QDomProcessingInstruction>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>
#include <QXmlStreamReader>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const int utf8Mib = 106;

// QSaveFile gives its temporary file the old file's permissions as Qt sees them, which for root
// include the owner's write bit (a file of mode 0440 would come back 0640), and keeps neither
// owner nor group; the services reading the file may depend on all three.
bool keepModeAndOwner(const QString &path, int tempFd)
{
    struct stat old, temp;
    if (::stat(QFile::encodeName(path).constData(), &old) != 0) return true; // nothing to keep
    if (::fstat(tempFd, &temp) != 0) return false;
    if ((temp.st_uid != old.st_uid || temp.st_gid != old.st_gid) &&
        ::fchown(tempFd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the chown, which clears the set-id bits.
    return ::fchmod(tempFd, old.st_mode & 07777) == 0;
}

// The encoding an XML declaration's data names, found as QDomDocument::save() finds it: the
// first "encoding", blanks, "=", blanks and a quoted value; empty when there is none.
QString declaredEncoding(const QString &data)
{
    const QLatin1String keyword("encoding");
    // The blanks of the expression's "\s": space, tab, and line feed to carriage return.
    const auto skipBlanks = [&data](int i) {
        while (i < data.size() &&
               (data.at(i) == QLatin1Char(' ') ||
                (data.at(i) >= QLatin1Char('\t') && data.at(i) <= QLatin1Char('\r'))))
            ++i;
        return i;
    };
    for (int at = data.indexOf(keyword); at >= 0; at = data.indexOf(keyword, at + 1)) {
        int i = skipBlanks(at + keyword.size());
        if (i >= data.size() || data.at(i) != QLatin1Char('=')) continue;
        i = skipBlanks(i + 1);
        if (i >= data.size() || (data.at(i) != QLatin1Char('"') && data.at(i) != QLatin1Char('\'')))
            continue;
        const int end = data.indexOf(data.at(i), i + 1);
        if (end >= 0) return data.mid(i + 1, end - i - 1);
    }
    return QString();
}

// The XML declaration of `doc`, if it has one: a processing instruction "xml" first of all.
QDomProcessingInstruction declaration(const QDomDocument &doc)
{
    const QDomProcessingInstruction pi = doc.firstChild().toProcessingInstruction();
    return pi.target() == QLatin1String("xml") ? pi : QDomProcessingInstruction();
}

// The codec QDomDocument::save() writes `doc` in: the one its declaration names, else UTF-8.
QTextCodec *codecOf(const QDomDocument &doc)
{
    const QDomProcessingInstruction pi = declaration(doc);
    const QString encoding = pi.isNull() ? QString() : declaredEncoding(pi.data());
    QTextCodec *codec =
        encoding.isEmpty() ? nullptr : QTextCodec::codecForName(encoding.toLatin1());
    return codec ? codec : QTextCodec::codecForMib(utf8Mib);
}

bool isUnicode(const QTextCodec *codec)
{
    const int mib = codec->mibEnum();
    return mib == utf8Mib || (mib >= 1013 && mib <= 1019); // the UTF-16 and UTF-32 family
}

// The text save() writes: the codec comes from the document itself, so the bytes match what
// its declaration says (UTF-8 without one) whatever the locale.
QByteArray serialized(QDomDocument doc, QTextCodec *codec)
{
    QByteArray content;
    QTextStream stream(&content, QIODevice::WriteOnly);
    // QDomDocument::save() compiles a regular expression on every call to find the encoding a
    // declaration names, which costs more than all the rest of a keystroke short of the disk.
    // For the usual UTF-8 declaration the declaration is written here, as save() writes it, and
    // the document saved without it; save() then takes UTF-8 by itself.
    QDomProcessingInstruction pi = declaration(doc);
    if (!pi.isNull() && codec->mibEnum() == utf8Mib) {
        doc.removeChild(pi);
        stream.setCodec(codec);
        stream << "<?xml " << pi.data() << "?>\n";
        doc.save(stream, 1);
        doc.insertBefore(pi, doc.firstChild());
    } else {
        doc.save(stream, 1);
    }
    stream.flush();
    return content;
}

// Where the DOM would write `text` so that it does not read back, -1 if nowhere. It writes every
// character XML 1.0 forbids as it is (a control character pasted into a box would make the file
// one the program refuses), and in an encoding other than a Unicode one a character beyond
// U+FFFF as references to the halves of its surrogate pair, which XML forbids too.
int unwritableAt(const QString &text, bool unicode)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
        if (c == 0xFFFE || c == 0xFFFF) return i;
        if (unicode && QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c)) return i;
    }
    return -1;
}

// The first text below `node` that would not read back, and in *at where; a null node if every
// text does. The rest of a document was read from the file, where the reader took only what XML
// carries.
QDomNode unwritableText(const QDomNode &node, bool unicode, int *at)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText()) {
            *at = unwritableAt(child.nodeValue(), unicode);
            if (*at >= 0) return child;
        } else {
            const QDomNode found = unwritableText(child, unicode, at);
            if (!found.isNull()) return found;
        }
    }
    return QDomNode();
}

bool textsWriteBack(const QDomNode &node, bool unicode)
{
    int at = -1;
    return unwritableText(node, unicode, &at).isNull();
}

// Whether the stricter stream reader takes `bytes` as the DOM would have to write them back:
// well-formed XML 1.0, valid in their declared encoding, no references to characters XML
// forbids, no deeper than maxDepth. The reader keeps no stack of its own, so any depth is safe
// here. Says why not in *reason.
bool acceptable(const QByteArray &bytes, QString *reason)
{
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > CSettingsFile::maxDepth) {
            *reason = QStringLiteral("elements nested deeper than %1 levels at line %2")
                          .arg(CSettingsFile::maxDepth)
                          .arg(reader.lineNumber());
            return false;
        }
        if (token == QXmlStreamReader::EndElement) --depth;
    }
    if (!reader.hasError()) return true;
    *reason = QStringLiteral("%1 at line %2, column %3")
                  .arg(reader.errorString())
                  .arg(reader.lineNumber())
                  .arg(reader.columnNumber());
    return false;
}

} // namespace

CSettingsFile::CSettingsFile(QString path, Texts texts)
    : m_path(std::move(path)), m_texts(std::move(texts))
{
}

const QString &CSettingsFile::path() const
{
    return m_path;
}

void CSettingsFile::setFieldNames(std::function<QString(const QDomElement &)> fieldOf)
{
    m_fieldOf = std::move(fieldOf);
}

bool CSettingsFile::read(QDomDocument &doc)
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << m_path << file.errorString();
        showError(m_texts.openError + m_path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    QString reason;
    if (!acceptable(bytes, &reason) || !doc.setContent(bytes, false, &reason)) {
        qDebug().noquote() << m_path << reason;
        doc.clear();
        showError(m_texts.structureError + m_path);
        return false;
    }
    return true;
}

bool CSettingsFile::save(const QDomDocument &doc)
{
    m_saveTried = true;
    return write(doc, false);
}

bool CSettingsFile::ensureSaved(const std::function<QDomDocument()> &document)
{
    if (!m_saveTried) return true;
    const QDomDocument doc = document();
    QTextCodec *codec = codecOf(doc);
    QFile file(m_path);
    if (textsWriteBack(doc, isUnicode(codec)) && file.open(QIODevice::ReadOnly) &&
        file.readAll() == serialized(doc, codec))
        return true;
    return write(doc, true);
}

bool CSettingsFile::write(const QDomDocument &doc, bool alwaysShow)
{
    QTextCodec *codec = codecOf(doc);
    QString failure;
    int at = -1;
    const QDomNode unwritable = unwritableText(doc, isUnicode(codec), &at);
    if (!unwritable.isNull()) {
        qDebug().noquote() << m_path
                           << "not written: a text holds a character the file cannot carry";
        failure = refusal(unwritable, at);
    } else if (!replace(serialized(doc, codec))) {
        failure = m_texts.writeError + m_path;
    } else {
        m_shownFailure.clear();
        return true;
    }
    if (alwaysShow || failure != m_shownFailure) {
        m_shownFailure = failure;
        showError(failure);
    }
    return false;
}

bool CSettingsFile::replace(const QByteArray &content)
{
    // Unbuffered, so that a short write (a full disk) shows in write()'s result: QSaveFile
    // would otherwise commit whatever part reached the disk.
    QSaveFile file(m_path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (!keepModeAndOwner(m_path, file.handle())) {
        reason = QStringLiteral("cannot keep mode, owner and group: ") + SystemError::text();
    } else if (file.write(content) != content.size()) {
        reason = QStringLiteral("incomplete write: ") + SystemError::text();
    } else if (file.commit()) {
        // commit() flushed the text to disk before renaming it over the old file.
        return true;
    } else {
        reason = file.errorString();
    }
    file.cancelWriting();
    qDebug().noquote() << m_path << reason;
    return false;
}

QString CSettingsFile::refusal(const QDomNode &text, int at) const
{
    const QString field = m_fieldOf ? m_fieldOf(text.parentNode().toElement()) : QString();
    if (field.isEmpty())
        return tr("Файл %1 не записан: в тексте есть недопустимый символ.").arg(m_path);
    // The character as the operator can look it up; a pair of surrogates is one character.
    const QString value = text.nodeValue();
    uint character = value.at(at).unicode();
    if (QChar::isHighSurrogate(character) && at + 1 < value.size() &&
        value.at(at + 1).isLowSurrogate())
        character = QChar::surrogateToUcs4(value.at(at), value.at(at + 1));
    const QString code = QStringLiteral("U+%1").arg(character, 4, 16, QLatin1Char('0')).toUpper();
    return tr("%1: символ %2 не может быть записан.\nФайл %3 не записан.").arg(field, code, m_path);
}

QDomElement CSettingsFile::makeElement(QDomDocument &doc, const QString &tagName,
                                       const QString &text)
{
    QDomElement element = doc.createElement(tagName);
    if (!text.isEmpty()) element.appendChild(doc.createTextNode(text));
    return element;
}

void CSettingsFile::showError(const QString &text)
{
    QMessageBox::critical(nullptr, tr("Инсталляция"), text, QMessageBox::Ok);
}
