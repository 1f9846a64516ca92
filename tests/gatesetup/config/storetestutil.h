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

#include <memory>
#include <sys/stat.h>

namespace storetest
{

inline QString fixture(const QString &name)
{
    return QStringLiteral(TESTS_DIR "/config/fixtures/stores/") + name;
}

// A file of the folder of the same content in every encoding (see its make.py).
inline QString encodingFixture(const QString &name)
{
    return QStringLiteral(TESTS_DIR "/config/fixtures/encodings/") + name;
}

// The encodings, byte orders and marks of those files: "ether_<label>.xml", "ntp_<label>.xml".
inline QStringList encodingLabels()
{
    return {QStringLiteral("utf8"),         QStringLiteral("utf8_mark"),
            QStringLiteral("utf16le_mark"), QStringLiteral("utf16be_mark"),
            QStringLiteral("utf16le"),      QStringLiteral("utf16be"),
            QStringLiteral("utf32le_mark"), QStringLiteral("utf32be_mark"),
            QStringLiteral("utf32le"),      QStringLiteral("utf32be"),
            QStringLiteral("windows1251"),  QStringLiteral("koi8r"),
            QStringLiteral("latin1"),       QStringLiteral("usascii"),
            QStringLiteral("shiftjis"),     QStringLiteral("eucjp"),
            QStringLiteral("gbk"),          QStringLiteral("big5"),
            QStringLiteral("iso2022jp")};
}

// The files of that folder that neither store can carry back: bytes not valid in the encoding
// they declare, a mark that contradicts the declaration, UTF-16 that does not say its byte order.
inline QStringList uncarriableEncodings()
{
    return QDir(QStringLiteral(TESTS_DIR "/config/fixtures/encodings"))
        .entryList({QStringLiteral("bad_*.xml")}, QDir::Files, QDir::Name);
}

// What a store shows when it refuses a file that is not a regular file or far too large:
// `openError` with the path ("%1"), and a line that says why.
// What a box of a file that was not read says after its text: why, and what comes next.
inline QString refusedNote(const QString &reason)
{
    return reason.at(0).toUpper() + reason.mid(1) +
           QStringLiteral(". Поля страницы доступны только для чтения, пока файл не исправлен.");
}
inline QString notRegularNote()
{
    return refusedNote(QStringLiteral("это не обычный файл"));
}
inline QString tooLargeNote()
{
    return refusedNote(
        QStringLiteral("файл больше 4 МиБ: файл настроек такого размера не читается"));
}

// What stands at a settings file's place instead of a file that can be read.
enum class Unreadable { Fifo, Device, Folder, TooLarge };

// Puts `kind` at `path`; the large file is sparse, so it costs no disk.
inline bool makeUnreadable(Unreadable kind, const QString &path)
{
    const QByteArray local = QFile::encodeName(path);
    switch (kind) {
    case Unreadable::Fifo:
        return ::mkfifo(local.constData(), 0644) == 0;
    case Unreadable::Device:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Unreadable::Folder:
        return QDir().mkdir(path);
    case Unreadable::TooLarge: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("<config>") == 8 &&
               file.resize(4 * 1024 * 1024 + 1);
    }
    }
    return false;
}

// The files an earlier run may have left beside `name` in `dir`: one of ours, which a store
// removes, and look-alikes that are not ours and stay.
inline QStringList plantLeftovers(const QString &dir, const QString &name)
{
    const QString ours = QLatin1Char('.') + name + QStringLiteral(".gatesetup-tmp.Ab3dE9");
    const QStringList others{
        QLatin1Char('.') + name + QStringLiteral(".gatesetup-tmp.Ab3dE"), // one character short
        name + QStringLiteral(".Ab3dE9"),                                 // another program's
        QLatin1Char('.') + name + QStringLiteral(".swp"),
        QStringLiteral(".other.xml.gatesetup-tmp.Ab3dE9"), // another file's
    };
    QStringList files = others;
    files << ours;
    for (const QString &entry : qAsConst(files))
        pagetest::writeFile(dir + QLatin1Char('/') + entry, "<half");
    // A folder and a link under our own pattern are not files we wrote.
    QDir().mkdir(dir + QLatin1Char('/') + QLatin1Char('.') + name +
                 QStringLiteral(".gatesetup-tmp.Folder"));
    QFile::link(dir + QLatin1Char('/') + name, dir + QLatin1Char('/') + QLatin1Char('.') + name +
                                                   QStringLiteral(".gatesetup-tmp.LinkTo"));
    return others + QStringList{QLatin1Char('.') + name + QStringLiteral(".gatesetup-tmp.Folder"),
                                QLatin1Char('.') + name + QStringLiteral(".gatesetup-tmp.LinkTo")};
}

using pagetest::inode;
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
    // Others are given write access to the folder: the program refuses to write there, though
    // root could.
    FolderOpenToOthers,
};

// Keeps writes into `dir` failing while it lives and puts everything back afterwards.
class BrokenWrites
{
public:
    BrokenWrites(WriteFailure how, const QString &dir) : m_how(how), m_dir(dir)
    {
        if (m_how == WriteFailure::SizeLimit) {
            m_limit = std::make_unique<pagetest::FileSizeLimit>(16);
            m_active = m_limit->active();
        } else {
            m_mode = pagetest::modeOf(m_dir);
            m_active = ::chmod(QFile::encodeName(m_dir).constData(), 0777) == 0;
        }
    }
    ~BrokenWrites()
    {
        if (m_how == WriteFailure::FolderOpenToOthers)
            ::chmod(QFile::encodeName(m_dir).constData(), m_mode);
    }
    BrokenWrites(const BrokenWrites &) = delete;
    BrokenWrites &operator=(const BrokenWrites &) = delete;

    bool active() const { return m_active; }
    // Why the box says the write failed.
    QString reason() const
    {
        if (m_how != WriteFailure::FolderOpenToOthers)
            return QStringLiteral("Превышен допустимый размер файла.");
        return QStringLiteral("Папка %1 доступна для записи другим пользователям.")
            .arg(QFileInfo(m_dir).canonicalFilePath());
    }

private:
    WriteFailure m_how;
    QString m_dir;
    mode_t m_mode = 0700;
    std::unique_ptr<pagetest::FileSizeLimit> m_limit;
    bool m_active = false;
};

// Files either store refuses with the structure box: not well-formed, or taken by the DOM
// only to be written back changed or as a file the program refuses.
inline QStringList badFiles()
{
    return {QStringLiteral("empty.xml"),
            QStringLiteral("malformed.xml"),
            QStringLiteral("bad_utf8_cp1251.xml"),
            QStringLiteral("bad_nodecl_cp1251.xml"),
            QStringLiteral("bad_unknown_encoding.xml"),
            QStringLiteral("bad_charref_control.xml"),
            QStringLiteral("bad_charref_fffe.xml"),
            QStringLiteral("bad_charref_attribute.xml"),
            QStringLiteral("bad_deep.xml")};
}

// `element` nested `depth` elements deep, the root counted.
inline QByteArray nested(int depth, const QByteArray &element)
{
    return QByteArray("<g>").repeated(depth - 1) + element + QByteArray("</g>").repeated(depth - 1);
}

// A store read from a bad file (or none at `path`): the box `boxText` ("%1" for the path) or
// none, nothing held, and a later write that shows no box and neither creates nor changes the
// file.
template <class Store, class HoldsNothing>
void checkBadInput(const QString &path, const QString &boxText, HoldsNothing holdsNothing,
                   const QString &informative = QString())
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
        if (!informative.isEmpty())
            QCOMPARE(catcher.boxes().first().informativeText, informative);
    }
    QVERIFY(holdsNothing(store));

    QTest::ignoreMessage(QtDebugMsg, "[ОШИБКА]--делаем--return");
    store.writeToXmlFile();
    QCOMPARE(catcher.count(), boxes);
    QCOMPARE(QFile::exists(path), existed);
    QCOMPARE(readFile(path), original);
}

// A write after `edit` that fails in `dir` shows the box `boxText` followed by the path once,
// however often the operator types on, and leaves the old file at `path` byte for byte with
// nothing beside it; the finish's check fails too and shows the box again. Once the folder is
// sound again the check writes the edit that was kept in memory, bringing the file to fixture
// `expectedFile`, and a write that fails after that success shows the box anew.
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
    QString line;
    {
        const BrokenWrites broken(failure, dir);
        QVERIFY(broken.active());
        line = broken.reason();
        QVERIFY(!store.writeToXmlFile());
        QVERIFY(!store.writeToXmlFile());
        QCOMPARE(catcher.count(), 1);
        QVERIFY(!store.ensureSaved());
        QCOMPARE(catcher.count(), 2);
    }
    for (const ModalCatcher::Box &box : catcher.boxes()) {
        QCOMPARE(box.title, QStringLiteral("Инсталляция"));
        QCOMPARE(box.text, boxText + path);
        QCOMPARE(box.informativeText, line);
    }
    QCOMPARE(readFile(path), original);
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);

    QVERIFY(store.ensureSaved());
    QCOMPARE(catcher.count(), 2);
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));

    {
        const BrokenWrites broken(failure, dir);
        QVERIFY(!store.writeToXmlFile());
    }
    QCOMPARE(catcher.count(), 3);
}

// The finish's check of a store over the writable file `path`: without a write it leaves the
// file alone; after `edit` and a write it leaves the written file alone; a file changed behind
// the store's back is written again, to fixture `expectedFile`.
template <class Store, class Edit>
void checkEnsureSaved(const QString &path, const QString &expectedFile, Edit edit)
{
    const QByteArray original = readFile(path);
    const QDateTime before = modified(path);
    ModalCatcher catcher;
    Store store(path);
    QVERIFY(store.ensureSaved());
    QCOMPARE(readFile(path), original);
    QCOMPARE(modified(path), before);

    edit(store);
    QVERIFY(store.writeToXmlFile());
    const ino_t written = inode(path);
    QVERIFY(store.ensureSaved());
    QCOMPARE(inode(path), written);

    QVERIFY(pagetest::writeFile(path, original));
    QVERIFY(store.ensureSaved());
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));
    QCOMPARE(catcher.count(), 0);
}

// What every write keeps: a new store reads back what `written` sees of the store that wrote
// the file after `edit`, and writing that again, unedited, gives the same bytes.
template <class Store, class Edit, class Written>
void checkRoundTrip(const QString &path, Edit edit, Written written)
{
    ModalCatcher catcher;
    Store first(path);
    edit(first);
    QVERIFY(first.writeToXmlFile());
    const QByteArray bytes = readFile(path);

    Store second(path);
    QCOMPARE(written(second), written(first));
    QVERIFY(second.writeToXmlFile());
    QCOMPARE(readFile(path), bytes);
    QCOMPARE(catcher.count(), 0);
}

// A store over `path` takes an edit (`edit(store, true)`) and its undoing (`edit(store, false)`),
// each written at once: the file in between reads back to the edited model, and at the end it
// holds its first bytes again, in the encoding, byte order and mark it had.
template <class Store, class Edit, class Contents>
void checkWrittenBackAsRead(const QString &path, Edit edit, Contents contents)
{
    const QByteArray original = readFile(path);
    ModalCatcher catcher;
    Store store(path);
    const auto before = contents(store);
    edit(store, true);
    QVERIFY(store.writeToXmlFile());
    QVERIFY(readFile(path) != original);
    {
        Store between(path);
        QCOMPARE(contents(between), contents(store));
    }
    edit(store, false);
    QVERIFY(store.writeToXmlFile());
    QCOMPARE(contents(store), before);
    QCOMPARE(readFile(path), original);
    QCOMPARE(catcher.count(), 0);
}

// A store over `path`, where `kind` stands, shows the open box with its reason at once, without
// hanging or reading without end, holds nothing, and its later write changes nothing there.
template <class Store, class HoldsNothing>
void checkUnreadable(Unreadable kind, const QString &path, const QString &openError,
                     HoldsNothing holdsNothing)
{
    QVERIFY(makeUnreadable(kind, path));
    struct stat before;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &before), 0);
    ModalCatcher catcher;
    Store store(path);
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().title, QStringLiteral("Инсталляция"));
    QCOMPARE(catcher.boxes().first().text, openError + path);
    QCOMPARE(catcher.boxes().first().informativeText,
             kind == Unreadable::TooLarge ? tooLargeNote() : notRegularNote());
    QVERIFY(holdsNothing(store));
    QTest::ignoreMessage(QtDebugMsg, "[ОШИБКА]--делаем--return");
    store.writeToXmlFile();
    QCOMPARE(catcher.count(), 1);
    struct stat after;
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
}

// A store removes, as it reads, its file's temporary files that a killed run left in `dir`,
// and nothing else that stands there.
template <class Store> void checkLeftoversRemoved(const QString &dir, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QStringList others = plantLeftovers(dir, name);
    ModalCatcher catcher;
    Store store(path);
    QStringList expected = others;
    expected << name;
    expected.sort();
    QStringList found =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    found.sort();
    QCOMPARE(found, expected);
    QCOMPARE(catcher.count(), 0);
}

} // namespace storetest

Q_DECLARE_METATYPE(storetest::WriteFailure)
Q_DECLARE_METATYPE(storetest::Unreadable)

#endif // STORETESTUTIL_H
