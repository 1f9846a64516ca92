#include "config/csettingsfile.h"

#include "catomicfile.h"
#include "cboundedfile.h"
#include "cprivatefolder.h"
#include "crunlog.h"
#include "systemerror.h"

#include <QApplication>
#include <QDebug>
#include <QDomProcessingInstruction>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>
#include <QXmlStreamReader>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// `path` split into its folder and its name.
QPair<QByteArray, QByteArray> splitPath(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0) return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// The absolute path of `path` with every link resolved, the file's own included; for a file that
// is missing, its folder's. Empty, with errno set, when the folder cannot be resolved either.
QByteArray resolved(const QString &path)
{
    const auto real = [](const QByteArray &name) {
        char *found = ::realpath(name.constData(), nullptr);
        if (!found) return QByteArray();
        const QByteArray result(found);
        std::free(found);
        return result;
    };
    const QByteArray local = QFile::encodeName(path);
    const QByteArray file = real(local);
    if (!file.isEmpty() || errno != ENOENT) return file;
    const QPair<QByteArray, QByteArray> place = splitPath(local);
    const QByteArray folder = real(place.first);
    if (folder.isEmpty()) return folder;
    return folder == "/" ? '/' + place.second : folder + '/' + place.second;
}

// Copies the extended attributes of the file open at `from` to `fd`, the POSIX ACL among them
// ("system.posix_acl_access"): without it a user the ACL lets read the file could not any more.
bool copyExtendedAttributes(int from, int fd)
{
    QByteArray names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        // A file system without extended attributes has none to keep.
        if (size < 0) return errno == ENOTSUP;
        names.resize(int(size));
        const ssize_t got = ::flistxattr(from, names.data(), size_t(size));
        if (got >= 0) {
            names.resize(int(got));
            break;
        }
        if (errno != ERANGE) return false; // ERANGE: one was added meanwhile
    }
    const QList<QByteArray> list = names.split('\0');
    for (const QByteArray &name : list) {
        if (name.isEmpty()) continue;
        QByteArray value;
        bool gone = false;
        for (;;) {
            const ssize_t size = ::fgetxattr(from, name.constData(), nullptr, 0);
            if (size < 0) {
                gone = errno == ENODATA;
                if (gone) break;
                return false;
            }
            value.resize(int(size));
            const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(size));
            if (got >= 0) {
                value.resize(int(got));
                break;
            }
            if (errno != ERANGE) return false;
        }
        if (!gone &&
            ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file `fd` what the old one, open at `from`, carried besides its text. The
// services reading the file may depend on all of it. With no old file (-1: gone meanwhile), what
// the program writes is readable by the services, whatever the umask.
bool keepAttributes(int from, int fd)
{
    if (from < 0) return ::fchmod(fd, 0644) == 0;
    struct stat old;
    if (::fstat(from, &old) != 0) return false;
    struct stat temp;
    if (::fstat(fd, &temp) != 0) return false;
    if ((temp.st_uid != old.st_uid || temp.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the chown, which clears the set-id bits, and before the ACL, whose mask the group
    // bits of the mode are.
    return ::fchmod(fd, old.st_mode & 07777) == 0 && copyExtendedAttributes(from, fd);
}

// The XML declaration of `doc`, if it has one: a processing instruction "xml" first of all.
QDomProcessingInstruction declaration(const QDomDocument &doc)
{
    const QDomProcessingInstruction pi = doc.firstChild().toProcessingInstruction();
    return pi.target() == QLatin1String("xml") ? pi : QDomProcessingInstruction();
}

// Where the DOM would write `text` so that it does not read back, -1 if nowhere. It writes every
// character XML 1.0 forbids as it is (a control character pasted into a box would make the file
// one the program refuses), and half a surrogate pair is no character at all.
int unwritableAt(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return i;
        if (c == 0xFFFE || c == 0xFFFF) return i;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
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
QDomNode unwritableText(const QDomNode &node, int *at)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText()) {
            *at = unwritableAt(child.nodeValue());
            if (*at >= 0) return child;
        } else {
            const QDomNode found = unwritableText(child, at);
            if (!found.isNull()) return found;
        }
    }
    return QDomNode();
}

bool textsWriteBack(const QDomNode &node)
{
    int at = -1;
    return unwritableText(node, &at).isNull();
}

// Whether the stream reader takes `text` as the DOM would have to write it back: well-formed
// XML 1.0, no references to characters XML forbids, no deeper than maxDepth. The reader keeps
// no stack of its own, so any depth is safe here. Says why not in *reason. On the way, notes
// the order of attributes in *order.
bool acceptable(const QString &text, QString *reason, QString *shown, CAttributeOrder *order)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) order->note(reader);
        if (token == QXmlStreamReader::StartElement && ++depth > CSettingsFile::maxDepth) {
            *reason = QStringLiteral("elements nested deeper than %1 levels at line %2")
                          .arg(CSettingsFile::maxDepth)
                          .arg(reader.lineNumber());
            if (shown)
                *shown = CSettingsFile::tr("элементы вложены глубже %1 уровней, строка %2")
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
    if (shown)
        *shown = CSettingsFile::tr("ошибка XML в строке %1, столбец %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
    return false;
}

} // namespace

CSettingsFile::CSettingsFile(QString path, Texts texts)
    : m_path(std::move(path)), m_texts(std::move(texts))
{
}

CSettingsFile::~CSettingsFile()
{
    if (m_dirFd >= 0) ::close(m_dirFd);
}

bool CSettingsFile::openFolder(QString *why)
{
    if (m_dirFd >= 0) return true;
    // Resolved once, at the start: a link that the node's own set-up laid is followed now, and
    // nothing is followed later.
    const QByteArray real = resolved(m_path);
    if (real.isEmpty()) return SystemError::fail(why, systemReason(errno));
    const QPair<QByteArray, QByteArray> place = splitPath(real);
    m_dirFd = CPrivateFolder::openTrusted(place.first, why);
    if (m_dirFd < 0) return false;
    m_folder = QFile::decodeName(place.first);
    m_name = place.second;
    return true;
}

QString CSettingsFile::filePath() const
{
    return m_folder == QLatin1String("/") ? m_folder + QFile::decodeName(m_name)
                                          : m_folder + QLatin1Char('/') + QFile::decodeName(m_name);
}

int CSettingsFile::openFile(QString *reason, QString *refusal) const
{
    // Never through a link: once the program has started, one in the file's place is refused.
    const int fd = ::openat(m_dirFd, m_name.constData(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        *reason = SystemError::text();
        if (error == ELOOP) *reason = QStringLiteral("a symbolic link stands in its place");
        *refusal = systemReason(error);
        errno = error;
        return -1;
    }
    struct stat st;
    QString why;
    if (::fstat(fd, &st) != 0) {
        *reason = SystemError::text();
    } else if (S_ISREG(st.st_mode) && !CPrivateFolder::trusted(st, false, filePath(), &why)) {
        *reason = why;
        *refusal = why;
    } else {
        return fd;
    }
    ::close(fd);
    errno = EPERM; // refused: never taken for a missing file
    return -1;
}

const QString &CSettingsFile::path() const
{
    return m_path;
}

void CSettingsFile::setFieldNames(std::function<QString(const QDomElement &)> fieldOf)
{
    m_fieldOf = std::move(fieldOf);
}

CBoundedFile::Result CSettingsFile::readBytes(QByteArray *bytes, qint64 *size, QString *reason,
                                              QString *refusal) const
{
    const int fd = openFile(reason, refusal);
    if (fd < 0) return CBoundedFile::Result::CannotOpen;
    const CBoundedFile::Result result = CBoundedFile::read(fd, maxSize, bytes, size, reason);
    ::close(fd);
    return result;
}

bool CSettingsFile::parse(const QByteArray &bytes, QDomDocument &doc, CXmlEncoding *encoding,
                          CAttributeOrder *order, QString *reason, QString *shown)
{
    QString text;
    if (!encoding->decode(bytes, &text, reason, shown) || !acceptable(text, reason, shown, order))
        return false;
    // From the text, not the bytes: the DOM's own look at the bytes would take the word
    // "encoding" in any instruction for the declaration's.
    QXmlStreamReader reader(text);
    if (doc.setContent(&reader, false, reason)) return true;
    if (shown) *shown = tr("ошибка XML: %1").arg(*reason);
    return false;
}

bool CSettingsFile::read(QDomDocument &doc, Rewrite rewrite)
{
    QString reason;
    if (!openFolder(&reason)) {
        recordFailure(QStringLiteral("not read"), reason);
        refuseRead(m_texts.openError, reason);
        return false;
    }
    CAtomicFile::removeLeftovers(m_dirFd, m_folder, m_name);

    QByteArray bytes;
    qint64 size = 0;
    QString refusal;
    switch (readBytes(&bytes, &size, &reason, &refusal)) {
    case CBoundedFile::Result::Read:
        break;
    case CBoundedFile::Result::CannotOpen:
        recordFailure(QStringLiteral("not read"), reason);
        refuseRead(m_texts.openError, refusal);
        return false;
    case CBoundedFile::Result::NotRegular:
        recordFailure(QStringLiteral("not read"), QStringLiteral("not a regular file"));
        refuseRead(m_texts.openError, tr("это не обычный файл"));
        return false;
    case CBoundedFile::Result::TooLarge:
        recordFailure(QStringLiteral("not read"),
                      QStringLiteral("%1 bytes, more than %2").arg(size).arg(maxSize));
        refuseRead(m_texts.openError,
                   tr("файл больше %1 МиБ: файл настроек такого размера не читается")
                       .arg(maxSize / (1024 * 1024)));
        return false;
    }

    QString shown;
    m_attributeOrder = CAttributeOrder();
    bool parsed = parse(bytes, doc, &m_encoding, &m_attributeOrder, &reason, &shown);
    if (parsed) {
        const QDomProcessingInstruction pi = declaration(doc);
        m_declaration = pi.isNull() ? QString() : pi.data();
    }
    if (parsed && rewrite == Rewrite::Document) {
        QByteArray once, twice;
        QDomDocument again;
        CXmlEncoding encoding;
        CAttributeOrder order;
        QString unused;
        if (!serialize(doc, &once) || !parse(once, again, &encoding, &order, &unused) ||
            !serialize(again, &twice) || once != twice) {
            parsed = false;
            reason = QStringLiteral("as the DOM writes it, it would change with every write");
            shown = tr("записанный программой, файл менялся бы при каждой записи");
        }
    }
    if (!parsed) {
        refuse(doc, reason, shown);
        return false;
    }
    return true;
}

void CSettingsFile::refuse(QDomDocument &doc, const QString &reason, const QString &shown)
{
    recordFailure(QStringLiteral("refused"), reason);
    doc.clear();
    m_encoding = CXmlEncoding();
    m_attributeOrder = CAttributeOrder();
    m_declaration.clear();
    refuseRead(m_texts.structureError, shown);
}

void CSettingsFile::refuseRead(const QString &head, const QString &reason)
{
    m_refusal = reason.isEmpty() ? tr("файл не прочитан") : reason;
    // Kept as a clause that others put into sentences of their own.
    while (m_refusal.endsWith(QLatin1Char('.')))
        m_refusal.chop(1);
    showError(head + m_path, sentence(m_refusal) + tr(" Поля страницы доступны только для "
                                                      "чтения, пока файл не исправлен."));
}

QString CSettingsFile::sentence(const QString &reason)
{
    if (reason.isEmpty()) return reason;
    const QString text = reason.at(0).toUpper() + reason.mid(1);
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

QString CSettingsFile::systemReason(int error)
{
    switch (error) {
    case ENOENT:
        return tr("файла нет");
    case EACCES:
    case EPERM:
        return tr("нет прав доступа");
    case ENOSPC:
        return tr("нет места на диске");
    case EDQUOT:
        return tr("превышена дисковая квота");
    case EFBIG:
        return tr("превышен допустимый размер файла");
    case EROFS:
        return tr("файловая система только для чтения");
    case EIO:
        return tr("ошибка ввода-вывода");
    case ELOOP:
        return tr("это символическая ссылка");
    case EISDIR:
        return tr("это каталог");
    case ENOTDIR:
        return tr("часть пути не является каталогом");
    default:
        return tr("системная ошибка: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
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
    QByteArray content, onDisk;
    qint64 size = 0;
    QString reason, refusal;
    if (m_shownFailure.isEmpty() && serialize(doc, &content) &&
        readBytes(&onDisk, &size, &reason, &refusal) == CBoundedFile::Result::Read &&
        onDisk == content)
        return true;
    return write(doc, true);
}

bool CSettingsFile::serialize(const QDomDocument &doc, QByteArray *bytes) const
{
    return textsWriteBack(doc) && encode(doc, bytes);
}

bool CSettingsFile::encode(const QDomDocument &doc, QByteArray *bytes) const
{
    QString text;
    QTextStream stream(&text, QIODevice::WriteOnly);
    // The declaration is written here, as the DOM writes it, and the document saved without
    // it. With one the DOM would take the codec it names (compiling a regular expression for it
    // on every call, more than the rest of a keystroke short of the disk costs) and write a
    // character beyond U+FFFF that the codec lacks as references to the halves of its pair,
    // which XML forbids. Without one it writes every character as it is, and the encoding,
    // references included, is left to CXmlEncoding.
    QDomDocument saved = doc; // the same nodes: the declaration goes back in below
    const QDomProcessingInstruction pi = declaration(saved);
    const QString data = !pi.isNull()                    ? pi.data()
                         : m_encoding.needsDeclaration() ? m_declaration
                                                         : QString();
    if (!pi.isNull()) saved.removeChild(pi);
    if (!data.isEmpty()) stream << "<?xml " << data << "?>\n";
    saved.save(stream, 1);
    if (!pi.isNull()) saved.insertBefore(pi, saved.firstChild());
    stream.flush();
    return m_encoding.encode(m_attributeOrder.apply(text), bytes);
}

bool CSettingsFile::write(const QDomDocument &doc, bool alwaysShow)
{
    QByteArray content;
    QString failure, why;
    int at = -1;
    const QDomNode unwritable = unwritableText(doc, &at);
    if (!unwritable.isNull()) {
        recordFailure(QStringLiteral("not written"),
                      QStringLiteral("a text holds a character the file cannot carry"));
        failure = refusal(unwritable, at);
    } else if (!encode(doc, &content)) {
        recordFailure(
            QStringLiteral("not written"),
            QStringLiteral("a text holds a character that %1 cannot carry").arg(m_encoding.name()));
        failure = tr("Файл %1 не записан: в тексте есть недопустимый символ.").arg(m_path);
    } else if (!replace(content, &why)) {
        failure = m_texts.writeError + m_path;
    } else {
        m_shownFailure.clear();
        return true;
    }
    // The same failure for the same reason is told once, until a write succeeds again.
    if (alwaysShow || failure + why != m_shownFailure) {
        m_shownFailure = failure + why;
        showError(failure, sentence(why));
    }
    return false;
}

bool CSettingsFile::replace(const QByteArray &content, QString *refusal)
{
    QString reason;
    struct stat st;
    int old = -1;
    if (m_dirFd < 0) {
        // Never read: there is nothing the operator could have changed.
        reason = QStringLiteral("its folder was refused");
    } else if (::fstat(m_dirFd, &st) != 0) {
        reason = SystemError::text(m_folder);
    } else if (!CPrivateFolder::trusted(st, true, m_folder, &reason)) {
        // Its rights may have changed since the start: the rule holds for every write.
        *refusal = reason;
    } else if ((old = openFile(&reason, refusal)) < 0 && errno != ENOENT) {
        // Refused as read() refuses it, or not to be opened.
    } else if (old >= 0 && (::fstat(old, &st) != 0 || !S_ISREG(st.st_mode))) {
        reason = QStringLiteral("not a regular file");
        *refusal = tr("это не обычный файл");
    } else if (CAtomicFile::replace(
                   m_dirFd, m_folder, m_name, content,
                   [old](int fd) { return keepAttributes(old, fd); }, &reason)) {
        if (old >= 0) ::close(old);
        refusal->clear();
        return true;
    } else {
        *refusal = systemReason(errno);
    }
    if (old >= 0) ::close(old);
    recordFailure(QStringLiteral("not written"), reason);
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

void CSettingsFile::recordFailure(const QString &what, const QString &reason) const
{
    // The box says what failed; why it failed is kept for whoever looks into it later.
    CRunLog::record(QStringLiteral("settings file %1 %2: %3").arg(m_path, what, reason));
}

void CSettingsFile::showError(const QString &text, const QString &informative)
{
    // Without a widgets application (a tool that uses the stores, a fuzzer) there is nobody to
    // show a box to, and a box would end the process; the caller learns it from the result.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qDebug().noquote() << text << informative;
        return;
    }
    QMessageBox box(QMessageBox::Critical, tr("Инсталляция"), text, QMessageBox::Ok);
    box.setInformativeText(informative);
    box.exec();
}
