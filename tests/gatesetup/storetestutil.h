#ifndef STORETESTUTIL_H
#define STORETESTUTIL_H

// Small helpers shared by the settings-store tests: fixture access and ways to make a file
// write fail that hold even for root.

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTextCodec>
#include <QtTest>

#include "modalcatcher.h"
#include "pagetestutil.h"

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace storetest
{

inline QString fixture(const QString &name)
{
    return QStringLiteral(FIXTURES_DIR "/stores/") + name;
}

using pagetest::readFile;

// Copies fixture `name` to `dir`/`target` and returns the new path; the copy is writable and
// dated in the past, so an unwanted rewrite shows in its modification time too.
inline QString copyFixture(const QString &name, const QString &dir, const QString &target)
{
    const QString path = dir + QLatin1Char('/') + target;
    QFile::remove(path);
    if (!QFile::copy(fixture(name), path)) return QString();
    QFile copy(path);
    copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3),
                         QFileDevice::FileModificationTime);
    return path;
}

inline QDateTime modified(const QString &path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// Sets the codec the locale reports for as long as it lives, e.g. to one that cannot hold
// UTF-8 Cyrillic the same way.
class LocaleCodec
{
public:
    explicit LocaleCodec(const char *name) : m_saved(QTextCodec::codecForLocale())
    {
        QTextCodec::setCodecForLocale(QTextCodec::codecForName(name));
    }
    ~LocaleCodec() { QTextCodec::setCodecForLocale(m_saved); }
    LocaleCodec(const LocaleCodec &) = delete;
    LocaleCodec &operator=(const LocaleCodec &) = delete;

private:
    QTextCodec *m_saved;
};

// Ways to make the next file writes in a folder fail, root or not.
enum class WriteFailure {
    // A file-size limit for the process: the write aside runs out of room as on a full disk.
    SizeLimit,
    // The folder is moved away and a plain file takes its name: nothing can be created there.
    FolderGone,
};

// Keeps writes into `dir` failing while it lives and puts everything back afterwards.
class BrokenWrites
{
public:
    BrokenWrites(WriteFailure how, const QString &dir) : m_how(how), m_dir(dir)
    {
        if (m_how == WriteFailure::SizeLimit) {
            ::getrlimit(RLIMIT_FSIZE, &m_savedLimit);
            m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit tiny = m_savedLimit;
            tiny.rlim_cur = 16;
            m_active = ::setrlimit(RLIMIT_FSIZE, &tiny) == 0;
        } else {
            m_aside = m_dir + QStringLiteral(".aside");
            m_active = QDir().rename(m_dir, m_aside);
            QFile blocker(m_dir);
            m_active = m_active && blocker.open(QIODevice::WriteOnly);
        }
    }
    ~BrokenWrites()
    {
        if (m_how == WriteFailure::SizeLimit) {
            ::setrlimit(RLIMIT_FSIZE, &m_savedLimit);
            std::signal(SIGXFSZ, m_savedHandler);
        } else {
            QFile::remove(m_dir);
            QDir().rename(m_aside, m_dir);
        }
    }
    BrokenWrites(const BrokenWrites &) = delete;
    BrokenWrites &operator=(const BrokenWrites &) = delete;

    bool active() const { return m_active; }

private:
    WriteFailure m_how;
    QString m_dir;
    QString m_aside;
    struct rlimit m_savedLimit = {};
    void (*m_savedHandler)(int) = SIG_DFL;
    bool m_active = false;
};

// A store read from a bad file (or none at `path`): the box `boxText` ("%1" for the path) or
// none, nothing held, and a later write that shows no box and neither creates nor changes the
// file.
template <class Store, class HoldsNothing>
void checkBadInput(const QString &path, const QString &boxText, HoldsNothing holdsNothing)
{
    const bool existed = QFile::exists(path);
    const QByteArray original = readFile(path);
    const int boxes = boxText.isEmpty() ? 0 : 1;

    ModalCatcher catcher;
    Store store(path);
    QCOMPARE(catcher.count(), boxes);
    if (boxes) {
        QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
        QCOMPARE(catcher.boxes().first().text, boxText.arg(path));
    }
    QVERIFY(holdsNothing(store));

    QTest::ignoreMessage(QtDebugMsg, "[ОШИБКА]--делаем--return");
    store.writeToXmlFile();
    QCOMPARE(catcher.count(), boxes);
    QCOMPARE(QFile::exists(path), existed);
    QCOMPARE(readFile(path), original);
}

// A write after `edit` that fails in `dir` shows the box `boxText` followed by the path and
// leaves the old file at `path` byte for byte, with nothing beside it; once the folder is sound
// again the next write brings the file to fixture `expectedFile`.
template <class Store, class Edit>
void checkFailedWrite(WriteFailure failure, const QString &dir, const QString &path,
                      const QString &boxText, const QString &expectedFile, Edit edit)
{
    const QByteArray original = readFile(path);
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    ModalCatcher catcher;
    Store store(path);
    edit(store);
    {
        const BrokenWrites broken(failure, dir);
        QVERIFY(broken.active());
        store.writeToXmlFile();
    }
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    QCOMPARE(catcher.boxes().first().text, boxText + path);
    QCOMPARE(readFile(path), original);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);

    // The edit was kept in memory.
    store.writeToXmlFile();
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));
}

} // namespace storetest

Q_DECLARE_METATYPE(storetest::WriteFailure)

#endif // STORETESTUTIL_H
