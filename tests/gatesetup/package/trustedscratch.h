#ifndef TRUSTEDSCRATCH_H
#define TRUSTEDSCRATCH_H

#include "cprivatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A scratch folder in which a program passes the rule for programs run as root (it and every
// folder above it owned by root or us, none writable by group or others): in the build tree,
// unless that lies in a folder others may write to (a checkout under /tmp), then in /run.
class TrustedScratch
{
public:
    TrustedScratch()
    {
        for (const char *parent : {BUILD_DIR, "/run"}) {
            dir = std::make_unique<QTemporaryDir>(QString::fromUtf8(parent) +
                                                  QStringLiteral("/trusted-scratch-XXXXXX"));
            if (dir->isValid() && accepts(dir->path())) return;
        }
        dir.reset();
    }

    bool isValid() const { return dir != nullptr; }
    QString path() const { return dir->path(); }
    QString file(const QString &name) const { return dir->filePath(name); }

    // The folder of checker programs `folder` itself when its checkers pass the rule; else a
    // copy of it here (with the fakes' log.sh beside it, which they read from "..").
    QString checkers(const QString &folder) const
    {
        QString resolved, why;
        if (CPrivateFolder::checkProgram(folder + QStringLiteral("/gatesetup-debcheck"), &resolved,
                                         &why))
            return folder;
        const QString copy = file(QFileInfo(folder).fileName());
        QDir().mkpath(copy);
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
            place(info.filePath(), copy + QLatin1Char('/') + info.fileName());
        place(folder + QStringLiteral("/../log.sh"), file(QStringLiteral("log.sh")));
        return copy;
    }

private:
    static void place(const QString &from, const QString &to)
    {
        if (!QFile::copy(from, to)) return;
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::ExeOther);
    }

    static bool accepts(const QString &folder)
    {
        const QString probe = folder + QStringLiteral("/probe");
        QFile file(probe);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QString resolved, why;
        const bool ok = CPrivateFolder::checkProgram(probe, &resolved, &why);
        QFile::remove(probe);
        if (!ok) qWarning().noquote() << "not a trusted scratch folder:" << why;
        return ok;
    }

    std::unique_ptr<QTemporaryDir> dir;
};

#endif // TRUSTEDSCRATCH_H
