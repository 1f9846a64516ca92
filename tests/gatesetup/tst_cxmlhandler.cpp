/*
 * Checks CXmlHandler against fixture files: which interfaces it reads, which bytes it writes back,
 * and what is left when the input is bad or a write fails. The writing tests copy a fixture into a
 * folder that init() makes, open a store on the copy, change a map reached through getList(), call
 * writeToXmlFile() and compare the file with a second fixture. A ModalCatcher counts message boxes
 * in several tests. Slots with a _data partner run once for each row, with init() and cleanup()
 * around the row.
 */
#include "cxmlhandler.h"
#include "modalcatcher.h"
#include "storetestutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

using Entries = QList<QPair<QString, QString>>;
using Interfaces = QList<Entries>;

namespace
{

// The interface list as (key, value) pairs in each map's own order.
Interfaces contents(CXmlHandler &store)
{
    // The store keeps pointers to maps, and comparing pointers would tell nothing about the
    // entries. Nested lists of pairs compare by value, so QCOMPARE can take them whole.
    Interfaces result;
    for (const QMultiMap<QString, QString> *map : *store.getList()) {
        Entries entries;
        // Walking the map instead of looking keys up keeps duplicates: two APPEND entries give two
        // pairs, and their order becomes part of the comparison.
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            entries.append({it.key(), it.value()});
        result.append(entries);
    }
    return result;
}

// Sets the first ADDRESS entry of an interface the way the bond pages do.
void setAddress(CXmlHandler &store, int index, const QString &value)
{
    // The map is the store's own, so a change here is what the next writeToXmlFile() puts out. The
    // index must be below the list's size, as at() does not extend the list.
    QMultiMap<QString, QString> *map = store.getList()->at(index);
    // Among equal keys find() gives the newest, the one contents() lists first. Assigning through
    // the iterator keeps the number of entries, where an insert would put a second ADDRESS beside
    // the old one.
    const auto it = map->find(QStringLiteral("ADDRESS"));
    if (it != map->end())
        it.value() = value;
    else
        map->insert(QStringLiteral("ADDRESS"), value);
}

} // namespace

class TestCXmlHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsInterfaces_data();
    void readsInterfaces();
    void writesFile_data();
    void writesFile();
    void appendOrderFlipsBackInTheNextRun();
    void textSurvivesAnEdit_data();
    void textSurvivesAnEdit();
    void untouchedWithoutEdit();
    void badInput_data();
    void badInput();
    void keepsModeAndOwner();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();

private:
    // Owns the folder on disk and deletes it with everything inside on reset, unless auto-remove
    // was turned off.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // A subfolder of m_tmp that holds only what the running test puts there, so its listing can be
    // compared exactly.
    QString m_dir;
};

void TestCXmlHandler::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    // Qt Test does not run the test function when a check in init() fails, so no test works with
    // an unusable folder.
    QVERIFY(m_tmp->isValid());
    m_dir = m_tmp->filePath(QStringLiteral("gate"));
    QVERIFY(QDir().mkdir(m_dir));
}

void TestCXmlHandler::cleanup()
{
    if (QTest::currentTestFailed()) {
        // This has to come before the reset below, because the destructor is what deletes the
        // folder. The path is printed so that the files of the failed row can be looked at.
        m_tmp->setAutoRemove(false);
        qInfo("kept %s", qPrintable(m_tmp->path()));
    }
    m_tmp.reset();
}

void TestCXmlHandler::readsInterfaces_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Interfaces>("expected");

    const QString name = QStringLiteral("NAME"), address = QStringLiteral("ADDRESS"),
                  netmask = QStringLiteral("NETMASK"), gateway = QStringLiteral("GATEWAY"),
                  append = QStringLiteral("APPEND");

    // Keys in QString order, equal keys newest first: the later APPEND line comes first.
    QTest::newRow("two interfaces, file order kept")
        << QStringLiteral("ether_delivered.xml")
        << Interfaces{{{address, QStringLiteral("address 192.168.1.10")},
                       {append, QStringLiteral("bond-miimon 100")},
                       {append, QStringLiteral("bond-mode active-backup")},
                       {gateway, QStringLiteral("gateway 192.168.1.1")},
                       {name, QStringLiteral("auto bond0")},
                       {netmask, QStringLiteral("netmask 255.255.255.0")}},
                      {{address, QStringLiteral("address 10.0.0.10")},
                       {append, QStringLiteral("slaves eth2 eth3")},
                       {name, QStringLiteral("auto bond1")},
                       {netmask, QStringLiteral("netmask 255.0.0.0")}}};
    // The root is never an interface, a key ahead of every IFACE is dropped, a key nested in
    // another element still counts.
    QTest::newRow("IFACE root, stray and nested keys")
        << QStringLiteral("ether_nested.xml")
        << Interfaces{{{address, QStringLiteral("address 1.1.1.1")},
                       {name, QStringLiteral("auto bond0:0")},
                       {name, QStringLiteral("auto bond0")}},
                      {{name, QStringLiteral("auto bond1")}}};
    // The empty GATEWAY must come back as an entry with an empty value. Were it left out, the
    // first interface would have three entries instead of four.
    QTest::newRow("empty value, entities, foreign children")
        << QStringLiteral("ether_reorder.xml")
        << Interfaces{{{address, QStringLiteral("address 10.0.0.1")},
                       {append, QStringLiteral("up ip route add default via 10.0.0.254")},
                       {gateway, QString()},
                       {name, QStringLiteral("auto bond0")}},
                      {{address, QStringLiteral("address 10.0.1.1")},
                       {name, QStringLiteral("auto bond1")}}};
}

void TestCXmlHandler::readsInterfaces()
{
    QFETCH(QString, file);
    QFETCH(Interfaces, expected);

    // Made before the store, so that a box raised while the constructor reads the file is counted
    // too.
    ModalCatcher catcher;
    CXmlHandler store(fixture(file));
    QCOMPARE(contents(store), expected);
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::writesFile_data()
{
    QTest::addColumn<QString>("file");
    // An empty address means no edit: the row writes the document just as it was read.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expectedFile");

    QTest::newRow("edit: IFACE after other children, APPEND reversed, declaration quotes")
        << QStringLiteral("ether_delivered.xml") << QStringLiteral("address 10.1.1.1")
        << QStringLiteral("ether_delivered.edited.xml");
    // Even without an edit the result differs from the input, because a write builds the IFACE
    // elements anew from the maps.
    QTest::newRow("key order, empty element, IFACE attributes and foreign elements dropped")
        << QStringLiteral("ether_reorder.xml") << QString()
        << QStringLiteral("ether_reorder.edited.xml");
    // Reading gives the first interface two NAME entries, "auto bond0" and the later "auto
    // bond0:0". This row pins down what a write makes of such a pair.
    QTest::newRow("IFACE root holding IFACE children, later NAME wins")
        << QStringLiteral("ether_nested.xml") << QString()
        << QStringLiteral("ether_nested.edited.xml");
    QTest::newRow("Cyrillic, & and < intact")
        << QStringLiteral("ether_text.xml") << QStringLiteral("address 10.0.0.2")
        << QStringLiteral("ether_text.edited.xml");
}

void TestCXmlHandler::writesFile()
{
    QFETCH(QString, file);
    QFETCH(QString, address);
    QFETCH(QString, expectedFile);

    const QString path = copyFixture(file, m_dir, QStringLiteral("ether.xml"));
    ModalCatcher catcher;
    CXmlHandler store(path);
    if (!address.isEmpty()) setAddress(store, 0, address);
    store.writeToXmlFile();
    // The files are compared byte for byte, so indentation, quotes and line ends count as well as
    // the values.
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));

    // The rebuilt interfaces stay in the document, so a second write finds them again.
    store.writeToXmlFile();
    // The APPEND lines do not turn round again here. Reading is what puts equal keys newest first,
    // and this store has read the file only once.
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));
    QCOMPARE(catcher.count(), 0);
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("ether.xml")});
}

// The file has bond-mode, then bond-miimon. The map gives the newer of equal keys first, so the
// first run writes bond-miimon, then bond-mode. The second run reads that order and reverses it
// again, which restores the first one.
void TestCXmlHandler::appendOrderFlipsBackInTheNextRun()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // The line break and the two-space indent belong to the searched text, so the two elements
    // must stand directly after one another.
    const QByteArray fileOrder = "<APPEND>bond-mode active-backup</APPEND>\n"
                                 "  <APPEND>bond-miimon 100</APPEND>";
    const QByteArray reversed = "<APPEND>bond-miimon 100</APPEND>\n"
                                "  <APPEND>bond-mode active-backup</APPEND>";
    {
        CXmlHandler first(path);
        first.writeToXmlFile();
    }
    QVERIFY(readFile(path).contains(reversed));
    {
        // The second pass needs a new store, since only a fresh read of the file reverses the
        // lines again.
        CXmlHandler second(path);
        second.writeToXmlFile();
    }
    QVERIFY(readFile(path).contains(fileOrder));
}

void TestCXmlHandler::textSurvivesAnEdit_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("mustContain");

    // Whatever the locale, the bytes follow the document: UTF-8 when it says so or says nothing,
    // character references where its declared encoding cannot hold the text.
    QTest::newRow("UTF-8 declared")
        << QStringLiteral("ether_text.xml") << QStringLiteral("основной").toUtf8();
    QTest::newRow("no declaration")
        << QStringLiteral("ether_text_nodecl.xml") << QStringLiteral("основной").toUtf8();
    // The three references are the letters "осн": о is U+043E, с is U+0441 and н is U+043D.
    // Latin-1 has no Cyrillic, so they cannot be written as plain bytes.
    QTest::newRow("Latin-1 declared")
        << QStringLiteral("ether_text_latin1.xml") << QByteArray("&#x43e;&#x441;&#x43d;");
}

void TestCXmlHandler::textSurvivesAnEdit()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, mustContain);

    // KOI8-R holds a Cyrillic letter in one byte where UTF-8 takes two. Text that went through the
    // locale's codec would therefore not contain the expected bytes.
    const LocaleCodec koi8("KOI8-R");
    const QString path = copyFixture(file, m_dir, QStringLiteral("ether.xml"));
    Interfaces before;
    {
        CXmlHandler store(path);
        before = contents(store);
        // The code below indexes before[0][0], so the list must be known to hold its one interface
        // first.
        QCOMPARE(before.size(), 1);
        setAddress(store, 0, QStringLiteral("address 10.0.0.2"));
        store.writeToXmlFile();
    }
    const QByteArray bytes = readFile(path);
    QVERIFY2(bytes.contains(mustContain), bytes.constData());
    // These three bytes are the UTF-8 byte order mark.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));

    CXmlHandler again(path);
    Interfaces expected = before;
    // Entry [0][0] is the address because ADDRESS sorts ahead of APPEND and the other keys.
    expected[0][0].second = QStringLiteral("address 10.0.0.2");
    // One write reverses equal keys; with a single APPEND line that changes nothing.
    QCOMPARE(contents(again), expected);
}

void TestCXmlHandler::untouchedWithoutEdit()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    const QDateTime before = modified(path);
    {
        CXmlHandler store(path);
        // Proves that the file was really read; the closing brace then destroys the store, so a
        // write from its destructor would be noticed below.
        QCOMPARE(store.getList()->size(), 2);
    }
    QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ether_delivered.xml"))));
    // A rewrite with the same content would pass the byte comparison, but it would give the file a
    // new modification time.
    QCOMPARE(modified(path), before);
}

void TestCXmlHandler::badInput_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("boxText"); // "%1" stands for the path

    // The empty file name means that nothing is copied, so the path names a file that does not
    // exist.
    QTest::newRow("missing") << QString() << QStringLiteral("Ошибка открытия файла : %1");
    QTest::newRow("empty") << QStringLiteral("empty.xml")
                           << QStringLiteral("Ошибка в структуре файла : %1");
    QTest::newRow("not well-formed")
        << QStringLiteral("malformed.xml") << QStringLiteral("Ошибка в структуре файла : %1");
    // This document parses and merely yields no interfaces, so the row has no box text.
    QTest::newRow("no IFACE") << QStringLiteral("ether_noiface.xml") << QString();
}

void TestCXmlHandler::badInput()
{
    QFETCH(QString, file);
    QFETCH(QString, boxText);

    const QString path = file.isEmpty() ? m_dir + QStringLiteral("/ether.xml")
                                        : copyFixture(file, m_dir, QStringLiteral("ether.xml"));
    // The lambda tells the shared check what an empty store looks like for this class.
    checkBadInput<CXmlHandler>(path, boxText,
                               [](CXmlHandler &store) { return store.getList()->isEmpty(); });
}

void TestCXmlHandler::keepsModeAndOwner()
{
    if (::geteuid() != 0) QSKIP("giving the file to another owner needs root");
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // The system calls take the path as bytes in the file system's encoding. The array is kept in
    // a variable so that constData() stays valid for all of them.
    const QByteArray native = QFile::encodeName(path);
    QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    struct stat before;
    QCOMPARE(::stat(native.constData(), &before), 0);

    ModalCatcher catcher;
    CXmlHandler store(path);
    setAddress(store, 0, QStringLiteral("address 10.1.1.1"));
    store.writeToXmlFile();
    QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ether_delivered.edited.xml"))));

    struct stat after;
    QCOMPARE(::stat(native.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
    // A newly created file belongs to the process that made it, here root, so this owner can only
    // be there if the write carried it over from the old file.
    QCOMPARE(after.st_uid, uid_t(65534));
    QCOMPARE(after.st_gid, gid_t(65534));
    // The mask drops the file type bits that st_mode holds besides the permissions.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("no room for the new text") << WriteFailure::SizeLimit;
    QTest::newRow("folder cannot take a file") << WriteFailure::FolderGone;
}

void TestCXmlHandler::failedWriteKeepsOldFile()
{
    QFETCH(WriteFailure, failure);

    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // The edit is the same as in the first writesFile() row, so the same edited fixture serves as
    // the expected text.
    checkFailedWrite<CXmlHandler>(
        failure, m_dir, path, QStringLiteral("Ошибка записи файла "),
        QStringLiteral("ether_delivered.edited.xml"),
        [](CXmlHandler &store) { setAddress(store, 0, QStringLiteral("address 10.1.1.1")); });
}

// The class is declared in a .cpp file, so the moc output has to be included here for its
// meta-object code to be compiled and linked.
QTEST_MAIN(TestCXmlHandler)
#include "tst_cxmlhandler.moc"
