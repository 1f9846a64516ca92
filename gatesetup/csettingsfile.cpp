#include "csettingsfile.h"

#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// QSaveFile carries the old file's mode over to its temporary file but not the owner and group,
// which the services reading the file may depend on.
bool keepOwner(const QString &path, int tempFd)
{
    struct stat old, temp;
    if (::stat(QFile::encodeName(path).constData(), &old) != 0) return true; // nothing to keep
    if (::fstat(tempFd, &temp) != 0) return false;
    if (temp.st_uid == old.st_uid && temp.st_gid == old.st_gid) return true;
    return ::fchown(tempFd, old.st_uid, old.st_gid) == 0;
}

} // namespace

bool CSettingsFile::read(const QString &path, QDomDocument &doc, const QString &openError,
                         const QString &structureError)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(openError + path);
        return false;
    }
    if (!doc.setContent(&file)) {
        showError(structureError + path);
        return false;
    }
    return true;
}

bool CSettingsFile::save(const QString &path, const QDomDocument &doc, const QString &writeError)
{
    // save() takes the codec from the document itself, so the bytes match what its declaration
    // says (UTF-8 without one) whatever the locale.
    QByteArray content;
    {
        QTextStream stream(&content, QIODevice::WriteOnly);
        doc.save(stream, 1);
    }

    // Unbuffered, so that a short write (a full disk) shows in write()'s result: QSaveFile
    // would otherwise commit whatever part reached the disk.
    QSaveFile file(path);
    QString reason;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        reason = file.errorString();
    } else if (!keepOwner(path, file.handle())) {
        reason = QStringLiteral("cannot keep owner and group: ") + systemError();
    } else if (file.write(content) != content.size()) {
        reason = QStringLiteral("incomplete write: ") + systemError();
    } else if (file.commit()) {
        // commit() flushed the text to disk before renaming it over the old file.
        return true;
    } else {
        reason = file.errorString();
    }
    file.cancelWriting();
    qDebug().noquote() << path << reason;
    showError(writeError + path);
    return false;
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
