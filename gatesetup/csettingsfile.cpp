#include "csettingsfile.h"

#include <QDebug>
#include <QDomProcessingInstruction>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextCodec>
#include <QTextStream>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const int utf8Mib = 106;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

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

// The text save() writes: the codec comes from the document itself, so the bytes match what
// its declaration says (UTF-8 without one) whatever the locale.
QByteArray serialized(QDomDocument doc)
{
    QByteArray content;
    QTextStream stream(&content, QIODevice::WriteOnly);
    // QDomDocument::save() compiles a regular expression on every call to find the encoding a
    // declaration names, which costs more than all the rest of a keystroke short of the disk.
    // For the usual UTF-8 declaration the declaration is written here, as save() writes it, and
    // the document saved without it; save() then takes UTF-8 by itself.
    QDomNode declaration = doc.firstChild();
    const QDomProcessingInstruction pi = declaration.toProcessingInstruction();
    const QString encoding = pi.isNull() || pi.target() != QLatin1String("xml")
                                 ? QString()
                                 : declaredEncoding(pi.data());
    QTextCodec *codec =
        encoding.isEmpty() ? nullptr : QTextCodec::codecForName(encoding.toLatin1());
    if (codec && codec->mibEnum() == utf8Mib) {
        doc.removeChild(declaration);
        stream.setCodec(codec);
        stream << "<?xml " << pi.data() << "?>\n";
        doc.save(stream, 1);
        doc.insertBefore(declaration, doc.firstChild());
    } else {
        doc.save(stream, 1);
    }
    stream.flush();
    return content;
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
    if (!replace(serialized(doc))) {
        reportWriteFailure(false);
        return false;
    }
    m_failureShown = false;
    return true;
}

bool CSettingsFile::ensureSaved(const std::function<QDomDocument()> &document)
{
    if (!m_saveTried) return true;
    const QByteArray content = serialized(document());
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly) && file.readAll() == content) return true;
    if (!replace(content)) {
        reportWriteFailure(true);
        return false;
    }
    m_failureShown = false;
    return true;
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
        reason = QStringLiteral("cannot keep mode, owner and group: ") + systemError();
    } else if (file.write(content) != content.size()) {
        reason = QStringLiteral("incomplete write: ") + systemError();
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

void CSettingsFile::reportWriteFailure(bool always)
{
    if (m_failureShown && !always) return;
    m_failureShown = true;
    showError(m_texts.writeError + m_path);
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
