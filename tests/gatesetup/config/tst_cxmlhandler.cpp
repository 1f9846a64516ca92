/*
 * Drives CXmlHandler through whole sessions on real files: what it reads, the exact bytes it
 * writes, and which files or values it refuses while leaving the disk as it was. A typical test
 * puts a document at ether.xml in m_dir, builds a store on it, edits the maps behind getList(),
 * calls writeToXmlFile() and compares bytes, often through a second store as the next run would. A
 * ModalCatcher has to exist before the store, since the constructor itself may raise an error box.
 * Longer scenarios go through the check templates of storetest, which receive the edit or the
 * emptiness question as a lambda.
 */
#include "config/cxmlhandler.h"
#include "config/settingslines.h"
#include "config/storecontents.h"
#include "config/storetestutil.h"
#include "modalcatcher.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

namespace
{

// Sets the first ADDRESS entry of an interface the way the bond pages do.
void setAddress(CXmlHandler &store, int index, const QString &value)
{
    // Changes the map in memory only; the file stays as it is until writeToXmlFile(). The index
    // must exist, as at() does no more than assert.
    SettingsLines::setFirst(*store.getList()->at(index), QStringLiteral("ADDRESS"), value);
}

// An interface whose key element stands `depth` elements deep, the root counted.
QByteArray nestedInterface(int depth)
{
    return nested(depth - 1, "<IFACE><NAME>auto bond0</NAME></IFACE>");
}

} // namespace

// Qt Test calls the slots in the order declared here. A slot ending in _data supplies the rows for
// the slot of the same name without the ending, and init() and cleanup() run around each row, so
// no file is carried from one row to the next.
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
    void appendOrderKeptOverSessions();
    void attributesKeepTheFileOrder();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void textSurvivesAnEdit_data();
    void textSurvivesAnEdit();
    void declarationWrittenAsTheDomWritesIt_data();
    void declarationWrittenAsTheDomWritesIt();
    void untouchedWithoutEdit();
    void everyEncodingWrittenBackAsRead_data();
    void everyEncodingWrittenBackAsRead();
    void referencesBeyondFfffAreTheirCharacters_data();
    void referencesBeyondFfffAreTheirCharacters();
    void badInput_data();
    void badInput();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void unreadableRefused_data();
    void unreadableRefused();
    void largestFileIsRead();
    void leftoversOfAKilledRunRemoved();
    void nestingUpToTheLimitIsRead();
    void keepsModeAndOwner_data();
    void keepsModeAndOwner();
    void keepsAclAndExtendedAttributes();
    void refusedWhereOthersMayWrite_data();
    void refusedWhereOthersMayWrite();
    void linkSwappedInIsNeverFollowed();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void textXmlCannotCarryIsNotWritten_data();
    void textXmlCannotCarryIsNotWritten();
    void finishCheckWritesOnlyWhatIsMissing();

private:
    // Owns the folder on disk for one row. m_dir is a folder inside it, so a test can place files
    // beside the store's folder or change the rights of the folder above it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_dir;
};

void TestCXmlHandler::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_dir = m_tmp->filePath(QStringLiteral("gate"));
    QVERIFY(QDir().mkdir(m_dir));
}

void TestCXmlHandler::cleanup()
{
    // Auto-removal has to be switched off before reset(), because the destructor is what deletes
    // the folder. The files of a failed row thus stay for a look, at the path printed.
    if (QTest::currentTestFailed()) {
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

    // Keys in QString order, the APPEND lines in file order.
    QTest::newRow("two interfaces, file order kept")
        << QStringLiteral("ether_delivered.xml")
        << Interfaces{{{address, QStringLiteral("address 192.168.1.10")},
                       {append, QStringLiteral("bond-mode active-backup")},
                       {append, QStringLiteral("bond-miimon 100")},
                       {gateway, QStringLiteral("gateway 192.168.1.1")},
                       {name, QStringLiteral("auto bond0")},
                       {netmask, QStringLiteral("netmask 255.255.255.0")}},
                      {{address, QStringLiteral("address 10.0.0.10")},
                       {append, QStringLiteral("slaves eth2 eth3")},
                       {name, QStringLiteral("auto bond1")},
                       {netmask, QStringLiteral("netmask 255.0.0.0")}}};
    // The root is never an interface, a key ahead of every IFACE is dropped, a key nested in
    // another element still counts; of two NAME elements the later comes first.
    QTest::newRow("IFACE root, stray and nested keys")
        << QStringLiteral("ether_nested.xml")
        << Interfaces{{{address, QStringLiteral("address 1.1.1.1")},
                       {name, QStringLiteral("auto bond0:0")},
                       {name, QStringLiteral("auto bond0")}},
                      {{name, QStringLiteral("auto bond1")}}};
    // An element without text still gives an entry, with an empty value; QString() compares equal
    // to any empty string, so the row does not tell null from empty.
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

    ModalCatcher catcher;
    // Opens the fixture itself, not a copy, which holds only as long as this test never writes.
    CXmlHandler store(fixture(file));
    QCOMPARE(interfacesOf(store), expected);
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::writesFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expectedFile");

    QTest::newRow("edit: IFACE after other children, APPEND in order, declaration quotes")
        << QStringLiteral("ether_delivered.xml") << QStringLiteral("address 10.1.1.1")
        << QStringLiteral("ether_delivered.edited.xml");
    // An empty address means no edit at all: the expected file then shows what a write alone does
    // to the document, such as putting the keys in order.
    QTest::newRow("key order, empty element; IFACE attributes, comments and foreign elements kept")
        << QStringLiteral("ether_reorder.xml") << QString()
        << QStringLiteral("ether_reorder.edited.xml");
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
    // Whole files are compared, so indents, quotes and the order of elements count as much as the
    // values.
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));

    // The rebuilt interfaces stay in the document, so a second write finds them again.
    store.writeToXmlFile();
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));
    QCOMPARE(catcher.count(), 0);
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("ether.xml")});
}

// QMultiMap hands out entries of one key newest first, so lines inserted and walked in the plain
// way come back reversed. Two reversals would cancel each other out, which is why the file is
// checked after each session and not only at the end.
void TestCXmlHandler::appendOrderKeptOverSessions()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // Both lines as one run of bytes, so they must follow each other directly, in this order and
    // with this indent.
    const QByteArray fileOrder = "  <APPEND>bond-mode active-backup</APPEND>\n"
                                 "  <APPEND>bond-miimon 100</APPEND>\n";
    // Each session writes after an edit of another key: the lines stay as they stand.
    for (const char *address : {"address 10.1.1.1", "address 10.1.1.2"}) {
        // A new store in each turn, so the second one reads what the first one wrote.
        CXmlHandler store(path);
        setAddress(store, 0, QString::fromLatin1(address));
        QVERIFY(store.writeToXmlFile());
        QVERIFY2(readFile(path).contains(fileOrder), readFile(path).constData());
    }
    // Lines set as a box sets them are written, and read again, in the box's order.
    {
        CXmlHandler store(path);
        // Replaces the interface's one line, "slaves eth2 eth3", by three. Their order matters
        // beyond looks: three lines reversed would read c, b, a.
        SettingsLines::setAppendLines(*store.getList()->at(1), QStringLiteral("up a\nup b\nup c"));
        QVERIFY(store.writeToXmlFile());
    }
    CXmlHandler again(path);
    QCOMPARE(SettingsLines::appendText(*again.getList()->at(1)),
             QStringLiteral("up a\nup b\nup c"));
    // The other interface was rewritten along with the edited one, and its two lines must have
    // kept their order as well.
    QCOMPARE(SettingsLines::appendText(*again.getList()->at(0)),
             QStringLiteral("bond-mode active-backup\nbond-miimon 100"));
}

void TestCXmlHandler::attributesKeepTheFileOrder()
{
    // The DOM's attribute order follows its hash seed, which is random in each run: every run
    // is played here under a seed of its own, the fixed one first.
    for (int run = 0; run < 6; ++run) {
        // 0 sets a fixed seed and -1 draws a random one. This has to come before the store parses
        // the file, since a hash that is already filled keeps the seed it was made with.
        qSetGlobalQHashSeed(run == 0 ? 0 : -1);
        const QString path =
            copyFixture(QStringLiteral("ether_attributes.xml"), m_dir, QStringLiteral("ether.xml"));
        ModalCatcher catcher;
        CXmlHandler store(path);
        setAddress(store, 0, QStringLiteral("address 10.0.0.9"));
        QVERIFY(store.writeToXmlFile());
        QCOMPARE(catcher.count(), 0);
        QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ether_attributes.edited.xml"))));
        // And read again, as the next run does.
        CXmlHandler again(path);
        // The same address as the file now holds, so the expected bytes do not change; what is
        // tried is a document that the store itself wrote.
        setAddress(again, 0, QStringLiteral("address 10.0.0.9"));
        QVERIFY(again.writeToXmlFile());
        QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ether_attributes.edited.xml"))));
    }
    // The seed belongs to the whole process, so the tests that follow get a random one again.
    qSetGlobalQHashSeed(-1);
}

void TestCXmlHandler::readsBackWhatItWrote_data()
{
    QTest::addColumn<QString>("file");

    // Beyond U+FFFF too: where the encoding lacks a character it goes as a reference.
    const char *files[] = {"ether_delivered.xml",  "ether_reorder.xml",     "ether_nested.xml",
                           "ether_text.xml",       "ether_text_nodecl.xml", "ether_text_latin1.xml",
                           "ether_text_cp1251.xml"};
    for (const char *file : files)
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestCXmlHandler::readsBackWhatItWrote()
{
    QFETCH(QString, file);
    // Blanks at both ends, quotes, an ampersand, angle brackets, Cyrillic and a character beyond
    // U+FFFF in one line. The sequence ]]> is there because XML forbids it in plain text: its >
    // has to be escaped too.
    const QString typed = QStringLiteral(" up echo \"<a> & b]]>\" # шлюз 😀 ");
    const LocaleCodec koi8("KOI8-R");
    const QString path = copyFixture(file, m_dir, QStringLiteral("ether.xml"));
    checkRoundTrip<CXmlHandler>(
        path,
        [&typed](CXmlHandler &store) {
            // What the pages do: a field, and lines holding markup, blanks and Cyrillic.
            QMultiMap<QString, QString> &bond0 = *store.getList()->at(0);
            SettingsLines::setFirst(bond0, QStringLiteral("NETMASK"),
                                    QStringLiteral("netmask 255.255.0.0"));
            // setAppendLines() puts the given text in place of the lines there, so the old ones
            // are read out first and the new ones joined on behind them.
            SettingsLines::setAppendLines(bond0, SettingsLines::appendText(bond0) +
                                                     QLatin1Char('\n') + typed +
                                                     QStringLiteral("\n\tmtu 9000\n"));
        },
        written);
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
    // ISO-8859-1 has no Cyrillic. The first three letters of the word are U+043E, U+0441 and
    // U+043D, so exactly these references must be in the file, not question marks.
    QTest::newRow("Latin-1 declared")
        << QStringLiteral("ether_text_latin1.xml") << QByteArray("&#x43e;&#x441;&#x43d;");
    // windows-1251 holds Cyrillic at one byte a letter, so the word must appear as eight bytes and
    // not as references.
    QTest::newRow("windows-1251 declared")
        << QStringLiteral("ether_text_cp1251.xml")
        << QTextCodec::codecForName("windows-1251")->fromUnicode(QStringLiteral("основной"));
}

void TestCXmlHandler::textSurvivesAnEdit()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, mustContain);

    // Stays in force to the end of the test, over the write and the second read. No file of these
    // rows declares KOI8-R, so bytes made with the locale's encoding would not match.
    const LocaleCodec koi8("KOI8-R");
    const QString path = copyFixture(file, m_dir, QStringLiteral("ether.xml"));
    Interfaces before;
    {
        CXmlHandler store(path);
        before = interfacesOf(store);
        QCOMPARE(before.size(), 1);
        setAddress(store, 0, QStringLiteral("address 10.0.0.2"));
        store.writeToXmlFile();
    }
    const QByteArray bytes = readFile(path);
    QVERIFY2(bytes.contains(mustContain), bytes.constData());
    // A byte order mark ahead of the first character would be a change to the file that no edit
    // asked for.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));

    CXmlHandler again(path);
    Interfaces expected = before;
    // Entries come in key order and ADDRESS sorts ahead of APPEND, GATEWAY, NAME and NETMASK, so
    // the first pair is the address. This holds only while the files used here have an ADDRESS.
    expected[0][0].second = QStringLiteral("address 10.0.0.2");
    // One write reverses equal keys; with a single APPEND line that changes nothing.
    QCOMPARE(interfacesOf(again), expected);
}

void TestCXmlHandler::declarationWrittenAsTheDomWritesIt_data()
{
    QTest::addColumn<QByteArray>("declaration");
    QTest::newRow("double quotes") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    QTest::newRow("blanks, lower case, standalone")
        << QByteArray("<?xml version='1.0' encoding = 'utf-8' standalone='yes'?>");
    QTest::newRow("encoding first of two") << QByteArray("<?xml version='1.0' encoding='utf8' ?>");
    QTest::newRow("Latin-1") << QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?>");
    QTest::newRow("none") << QByteArray();
}

void TestCXmlHandler::declarationWrittenAsTheDomWritesIt()
{
    QFETCH(QByteArray, declaration);
    const QString path = m_dir + QStringLiteral("/ether.xml");
    // In Latin-1 the first reference, U+00E9, fits the encoding and U+0436 does not, so one short
    // text needs a plain byte and a reference side by side. The DOCTYPE and the comment must come
    // through the write as well.
    QVERIFY(pagetest::writeFile(path, declaration + "\n<!DOCTYPE config>\n<config><!-- c -->"
                                                    "<IFACE><APPEND>&#xe9; &amp; &#x436;</APPEND>"
                                                    "</IFACE></config>\n"));
    ModalCatcher catcher;
    CXmlHandler store(path);
    setAddress(store, 0, QStringLiteral("address 10.0.0.1"));
    QVERIFY(store.writeToXmlFile());

    // The DOM's own save of what was written gives the same bytes.
    const QByteArray written = readFile(path);
    // The written bytes are parsed and saved once more by QDomDocument with an indent of 1. Equal
    // bytes show that the store's output already has the DOM's own form, from the quotes of the
    // declaration to the references.
    QDomDocument doc;
    QVERIFY(doc.setContent(written));
    QByteArray saved;
    QTextStream stream(&saved, QIODevice::WriteOnly);
    doc.save(stream, 1);
    // QTextStream keeps text in a buffer; without the flush saved could be short or empty when it
    // is compared.
    stream.flush();
    QCOMPARE(written, saved);
    // A declaration is written exactly when the source had one: the row without it must not gain
    // one.
    QCOMPARE(written.startsWith("<?xml "), !declaration.isEmpty());
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::everyEncodingWrittenBackAsRead_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &label : encodingLabels())
        QTest::newRow(qPrintable(label)) << QStringLiteral("ether_%1.xml").arg(label);
    // UTF-8 all the same: only the declaration names the encoding.
    QTest::newRow("another instruction holds encoding=\"KOI8-R\"")
        << QStringLiteral("ether_stylesheet_koi8.xml");
}

void TestCXmlHandler::everyEncodingWrittenBackAsRead()
{
    QFETCH(QString, file);
    const LocaleCodec latin1("ISO-8859-1");
    const QString path = m_dir + QStringLiteral("/ether.xml");
    QVERIFY(pagetest::writeFile(path, readFile(encodingFixture(file))));
    {
        ModalCatcher catcher;
        CXmlHandler store(path);
        // Reading is checked ahead of the round trip: whatever the encoding, the same text must
        // come out. Without this, a wrong decoding undone by an equally wrong encoding would still
        // give matching bytes.
        QCOMPARE(store.getList()->size(), 1);
        QCOMPARE(store.getList()->at(0)->value(QStringLiteral("NAME")),
                 QStringLiteral("auto bond0 # основной café 😀"));
        QCOMPARE(store.getList()->at(0)->value(QStringLiteral("APPEND")),
                 QStringLiteral("post-up logger \"a & b < c\" # шлюз"));
    }
    // The lambda serves both directions: with edit set it gives an address with Cyrillic and a
    // character beyond U+FFFF, which some encodings can hold only as references; without it, a
    // plain address.
    checkWrittenBackAsRead<CXmlHandler>(
        path,
        [](CXmlHandler &store, bool edit) {
            setAddress(store, 0,
                       edit ? QStringLiteral("address 10.9.9.9 # новый 😀")
                            : QStringLiteral("address 10.0.0.1"));
        },
        interfacesOf);
}

void TestCXmlHandler::referencesBeyondFfffAreTheirCharacters_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("written");
    // As the characters where the encoding holds them, else as one reference each.
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QStringLiteral("😀 \U00010000").toUtf8();
    // A QString holds U+1F600 as two units, D83D and DE00. Written one by one they would become
    // two references to surrogates, which XML does not allow, so the pair must be joined into one.
    // U+10000 is the lowest character that needs a pair.
    QTest::newRow("windows-1251") << QByteArray("windows-1251")
                                  << QByteArray("&#x1f600; &#x10000;");
}

void TestCXmlHandler::referencesBeyondFfffAreTheirCharacters()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, written);
    const QString path = m_dir + QStringLiteral("/ether.xml");
    QVERIFY(pagetest::writeFile(path, "<?xml version='1.0' encoding='" + encoding +
                                          "'?>\n<config><IFACE><NAME>a &#x1F600; &#x10000;"
                                          "</NAME></IFACE></config>\n"));
    const QString name = QStringLiteral("a 😀 \U00010000");
    ModalCatcher catcher;
    CXmlHandler store(path);
    // Two references must have become two characters, each a surrogate pair in the QString, with
    // nothing cut to 16 bits.
    QCOMPARE(store.getList()->at(0)->value(QStringLiteral("NAME")), name);
    setAddress(store, 0, QStringLiteral("address 10.0.0.1"));
    QVERIFY(store.writeToXmlFile());
    QVERIFY2(readFile(path).contains(written), readFile(path).constData());
    CXmlHandler again(path);
    // Whether it went out as characters or as references, the next run reads the same name.
    QCOMPARE(again.getList()->at(0)->value(QStringLiteral("NAME")), name);
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::untouchedWithoutEdit()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // Taken before the store opens the file, so that even a rewrite with the very same bytes would
    // show in the time.
    const QDateTime before = modified(path);
    {
        // The inner block ends the store's life before the file is compared, so a write from the
        // destructor would be noticed too.
        CXmlHandler store(path);
        QCOMPARE(store.getList()->size(), 2);
    }
    QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ether_delivered.xml"))));
    QCOMPARE(modified(path), before);
}

void TestCXmlHandler::badInput_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("boxText"); // "%1" stands for the path

    const QString structure = QStringLiteral("Ошибка в структуре файла : %1");
    QTest::newRow("missing") << false << QByteArray()
                             << QStringLiteral("Ошибка открытия файла : %1");
    // Well-formed but without any interface: the list stays empty, and the row names no box text.
    QTest::newRow("no IFACE") << true << readFile(fixture(QStringLiteral("ether_noiface.xml")))
                              << QString();
    for (const QString &file : badFiles())
        QTest::newRow(qPrintable(file)) << true << readFile(fixture(file)) << structure;
    // Deep enough to overflow the stack of the DOM's recursion.
    QTest::newRow("50000 levels deep") << true << nestedInterface(50000) << structure;
    for (const QString &file : uncarriableEncodings())
        QTest::newRow(qPrintable(file)) << true << readFile(encodingFixture(file)) << structure;
    // The DOM writes a line end after an instruction, inside a text too: one more each run.
    QTest::newRow("an instruction inside a text")
        << true
        << QByteArray("<config><note>a<?pi x?>b</note><IFACE><NAME>auto bond0</NAME></IFACE>"
                      "</config>\n")
        << structure;
    // Settings after an IFACE element but outside it belong to that interface; rebuilt, the
    // interface holds them and they stay outside too, so they would be read twice (found by
    // fuzzing).
    QTest::newRow("settings outside the IFACE element")
        << true
        << QByteArray("<config><NAME>auto bond0<IFACE/></NAME><ADDRESS>address 10.0.0.1</ADDRESS>"
                      "<APPEND>bond-mode 1</APPEND></config>\n")
        << structure;
}

void TestCXmlHandler::badInput()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, boxText);

    const QString path = m_dir + QStringLiteral("/ether.xml");
    // The row "missing" leaves the path empty, so the store meets a file that does not exist.
    if (exists) QVERIFY(pagetest::writeFile(path, content));
    checkBadInput<CXmlHandler>(path, boxText,
                               [](CXmlHandler &store) { return store.getList()->isEmpty(); });
}

void TestCXmlHandler::refusalSaysWhy_data()
{
    QTest::addColumn<QByteArray>("content"); // "MISSING": no file at all
    QTest::addColumn<QString>("box");        // "%1" stands for the path
    QTest::addColumn<QString>("reason");     // the informative text's first sentence
    QTest::newRow("missing") << QByteArray("MISSING")
                             << QStringLiteral("Ошибка открытия файла : %1")
                             << QStringLiteral("Файла нет.");
    QTest::newRow("windows-1251 bytes on line 3 of a UTF-8 file")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ether>\n<IFACE><NAME>\xcf\xf0"
                      "</NAME></IFACE>\n</ether>\n")
        << QStringLiteral("Ошибка в структуре файла : %1")
        << QStringLiteral("Байты, недопустимые в кодировке UTF-8, строка 3.");
    QTest::newRow("not well-formed") << QByteArray("<ether>\n<IFACE>\n</ether>\n")
                                     << QStringLiteral("Ошибка в структуре файла : %1")
                                     << QStringLiteral("Ошибка XML в строке 3, столбец 8: ");
}

void TestCXmlHandler::refusalSaysWhy()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, box);
    QFETCH(QString, reason);
    const QString path = m_dir + QStringLiteral("/ether.xml");
    if (content != "MISSING") QVERIFY(pagetest::writeFile(path, content));
    ModalCatcher catcher;
    CXmlHandler store(path);
    // Building the store is enough to raise the box; no write has been tried yet.
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().text, box.arg(path));
    // Only the two ends are compared: the reason first, the note about read-only fields last. What
    // the parser says in between may differ without failing the test.
    const QString informative = catcher.boxes().first().informativeText;
    QVERIFY2(informative.startsWith(reason), qPrintable(informative));
    QVERIFY2(informative.endsWith(QStringLiteral(
                 "Поля страницы доступны только для чтения, пока файл не исправлен.")),
             qPrintable(informative));
}

void TestCXmlHandler::unreadableRefused_data()
{
    QTest::addColumn<Unreadable>("kind");
    // Opening a FIFO can wait for a writer for ever and /dev/zero never comes to an end. Such a
    // path must be refused for what it is, as reading it would hang or fill the memory.
    QTest::newRow("a FIFO") << Unreadable::Fifo;
    QTest::newRow("a link to /dev/zero") << Unreadable::Device;
    QTest::newRow("a folder") << Unreadable::Folder;
    // The first size refused; largestFileIsRead() covers the last one accepted.
    QTest::newRow("one byte over 4 MiB") << Unreadable::TooLarge;
}

void TestCXmlHandler::unreadableRefused()
{
    QFETCH(Unreadable, kind);
    checkUnreadable<CXmlHandler>(kind, m_dir + QStringLiteral("/ether.xml"),
                                 QStringLiteral("Ошибка открытия файла : "),
                                 [](CXmlHandler &store) { return store.getList()->isEmpty(); });
}

void TestCXmlHandler::largestFileIsRead()
{
    const QString path = m_dir + QStringLiteral("/ether.xml");
    const QByteArray head = "<config><IFACE><NAME>auto bond0</NAME></IFACE><!--";
    const QByteArray tail = "--></config>";
    // Brings the file to exactly maxSize. With the 4 MiB that the refusal row names: 4194304 less
    // 50 bytes of head and 12 of tail leaves 4194242. The filler sits in a comment, so it adds no
    // settings, and x is used because a comment must not hold two hyphens in a row.
    const QByteArray padding(int(CSettingsFile::maxSize) - head.size() - tail.size(), 'x');
    QVERIFY(pagetest::writeFile(path, head + padding + tail));
    ModalCatcher catcher;
    CXmlHandler store(path);
    QCOMPARE(store.getList()->size(), 1);
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::leftoversOfAKilledRunRemoved()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    checkLeftoversRemoved<CXmlHandler>(m_dir, path);
}

void TestCXmlHandler::nestingUpToTheLimitIsRead()
{
    const QString path = m_dir + QStringLiteral("/ether.xml");
    // Exactly at the limit, which is still allowed. The new ADDRESS goes in beside NAME, at the
    // same depth, so the file written must be readable again: a write that nested anything deeper
    // would lock the user out of it.
    QVERIFY(pagetest::writeFile(path, nestedInterface(CSettingsFile::maxDepth)));
    ModalCatcher catcher;
    {
        CXmlHandler store(path);
        QCOMPARE(store.getList()->size(), 1);
        setAddress(store, 0, QStringLiteral("address 10.0.0.1"));
        QVERIFY(store.writeToXmlFile());
    }
    CXmlHandler again(path);
    QCOMPARE(again.getList()->size(), 1);
    QCOMPARE(catcher.count(), 0);

    QVERIFY(pagetest::writeFile(path, nestedInterface(CSettingsFile::maxDepth + 1)));
    // One level more is refused as a whole, with an empty list. The catcher still stood at 0
    // above, so the one box counted next is this store's.
    CXmlHandler deeper(path);
    QVERIFY(deeper.getList()->isEmpty());
    QCOMPARE(catcher.count(), 1);
}

void TestCXmlHandler::keepsModeAndOwner_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("group");
    // Not even the owner has a write bit here. Replacing a file takes write permission on its
    // folder, not on the file, so a save is still possible and must give back the same 0440.
    QTest::newRow("read-only 0440") << 0440 << 0;
    // 65534 is the id commonly given to nobody and nogroup; it only has to differ from the group
    // the test runs under.
    QTest::newRow("0640, another group") << 0640 << 65534;
    QTest::newRow("0600") << 0600 << 0;
}

void TestCXmlHandler::keepsModeAndOwner()
{
    QFETCH(int, mode);
    QFETCH(int, group);
    if (::geteuid() != 0) QSKIP("giving the file to another group needs root");
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    const QByteArray native = QFile::encodeName(path);
    QCOMPARE(::chown(native.constData(), 0, gid_t(group)), 0);
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);
    struct stat before;
    QCOMPARE(::stat(native.constData(), &before), 0);

    ModalCatcher catcher;
    CXmlHandler store(path);
    setAddress(store, 0, QStringLiteral("address 10.1.1.1"));
    QVERIFY(store.writeToXmlFile());
    QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ether_delivered.edited.xml"))));

    struct stat after;
    // A newly made file takes its owner and group from the process and its mode from the umask. As
    // the file is replaced, the old values are there afterwards only if the store carries them
    // over.
    QCOMPARE(::stat(native.constData(), &after), 0);
    QVERIFY(after.st_ino != before.st_ino); // replaced, not rewritten in place
    QCOMPARE(after.st_uid, uid_t(0));
    QCOMPARE(after.st_gid, gid_t(group));
    // The mask drops the file type bits that st_mode holds besides the permissions.
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::keepsAclAndExtendedAttributes()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    const QByteArray native = QFile::encodeName(path);
    // Set before the ACL is added: on a file that already has one, chmod() changes the ACL's mask
    // where the group bits would be.
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    // Any failure, a tool that is not installed included, returns "(failed)". That equals neither
    // the empty output that setfacl and setfattr give on success nor the texts looked for below,
    // so it cannot pass unnoticed.
    const auto run = [](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished() || process.exitCode() != 0) {
            qWarning().noquote() << program << arguments << process.readAllStandardError();
            return QByteArray("(failed)");
        }
        return process.readAllStandardOutput();
    };
    QCOMPARE(
        run(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:nobody:r"), path}),
        QByteArray());
    QCOMPARE(run(QStringLiteral("setfattr"), {QStringLiteral("-n"), QStringLiteral("user.orvida"),
                                              QStringLiteral("-v"), QStringLiteral("keep"), path}),
             QByteArray());
    const QStringList aclArguments{QStringLiteral("--omit-header"),
                                   QStringLiteral("--absolute-names"), path};
    // getfattr lists only the user names by default; the pattern "-" takes in all of them, so
    // attributes of other kinds are compared as well.
    const QStringList attrArguments{QStringLiteral("--dump"), QStringLiteral("--match=-"),
                                    QStringLiteral("--absolute-names"), path};
    const QByteArray acl = run(QStringLiteral("getfacl"), aclArguments);
    const QByteArray attributes = run(QStringLiteral("getfattr"), attrArguments);
    // Makes sure the ACL and the attribute are really there. If neither had been set, the
    // comparison after the write would hold for two empty answers.
    QVERIFY2(acl.contains("user:nobody:r--"), acl.constData());
    QVERIFY2(attributes.contains("user.orvida=\"keep\""), attributes.constData());
    const ino_t before = inode(path);

    ModalCatcher catcher;
    CXmlHandler store(path);
    setAddress(store, 0, QStringLiteral("address 10.1.1.1"));
    QVERIFY(store.writeToXmlFile());
    // A different inode means a new file took the old one's place, so the ACL and the attributes
    // must have been copied to it.
    QVERIFY(inode(path) != before);
    QCOMPARE(run(QStringLiteral("getfacl"), aclArguments), acl);
    QCOMPARE(run(QStringLiteral("getfattr"), attrArguments), attributes);
    // With an ACL, the group bits show its mask. Group r and nobody r give the mask r, so the mode
    // still reads 0640.
    QCOMPARE(pagetest::modeOf(path), mode_t(0640));
    // QTemporaryDir opens its folder to the owner alone, so both folders get 0755 first, or cat
    // would stop at the path whatever the ACL says. With the group nogroup and no further groups,
    // only the ACL's entry for nobody can grant the read. Changing ids needs root.
    if (::geteuid() == 0) {
        // The user the ACL names still reads the file, as the services do.
        for (const QString &folder : {m_tmp->path(), m_dir})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        QCOMPARE(run(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                      QStringLiteral("--clear-groups"), QStringLiteral("cat"), path}),
                 readFile(path));
    }
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlHandler::refusedWhereOthersMayWrite_data()
{
    // What is changed, how, and the line the box adds; FOLDER, PARENT and FILE stand for the
    // paths. Owners are changed only as root.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("mode"); // -1: the owner becomes nobody instead
    QTest::addColumn<QString>("line");
    const QString open = QStringLiteral(" доступна для записи другим пользователям.");
    QTest::newRow("folder writable by its group")
        << QStringLiteral("FOLDER") << 0775 << QStringLiteral("Папка FOLDER") + open;
    // The sticky bit stops others from renaming or removing entries that are not theirs, but still
    // lets them add new ones. For the folder that holds the file this is not enough, unlike for
    // the folder above it.
    QTest::newRow("folder writable by all, even sticky")
        << QStringLiteral("FOLDER") << 01777 << QStringLiteral("Папка FOLDER") + open;
    QTest::newRow("folder of another user")
        << QStringLiteral("FOLDER") << -1
        << QStringLiteral("Папка FOLDER принадлежит другому пользователю.");
    QTest::newRow("folder above writable by all")
        << QStringLiteral("PARENT") << 0777 << QStringLiteral("Папка PARENT") + open;
    // An empty line means the place is accepted: the test then expects a normal write and no box.
    // Others can add entries to such a folder, but cannot swap the one that is ours.
    QTest::newRow("folder above writable by all but sticky, as /tmp")
        << QStringLiteral("PARENT") << 01777 << QString();
    QTest::newRow("file writable by its group")
        << QStringLiteral("FILE") << 0664
        << QStringLiteral("Файл FILE доступен для записи другим пользователям.");
    QTest::newRow("file of another user")
        << QStringLiteral("FILE") << -1
        << QStringLiteral("Файл FILE принадлежит другому пользователю.");
}

void TestCXmlHandler::refusedWhereOthersMayWrite()
{
    QFETCH(QString, what);
    QFETCH(int, mode);
    QFETCH(QString, line);
    if (mode < 0 && ::geteuid() != 0) QSKIP("giving a file to another owner needs root");
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // The boxes name the resolved path. If the temporary folder is itself reached through a link,
    // the plain m_tmp path would not match the text.
    const QString parent = QFileInfo(m_tmp->path()).canonicalFilePath();
    const QString folder = parent + QStringLiteral("/gate");
    const QString target = what == QLatin1String("FILE")     ? path
                           : what == QLatin1String("FOLDER") ? m_dir
                                                             : m_tmp->path();
    const QByteArray native = QFile::encodeName(target);
    // Exactly one thing is altered in each row, either the owner or the mode, so the refusal can
    // only come from that.
    QCOMPARE(mode < 0 ? ::chown(native.constData(), 65534, 65534)
                      : ::chmod(native.constData(), mode_t(mode)),
             0);
    // A line to expect means the store must refuse the file already on opening and hold no
    // interfaces; without one, it has to work as usual.
    if (!line.isEmpty()) {
        line.replace(QLatin1String("FOLDER"), folder)
            .replace(QLatin1String("PARENT"), parent)
            .replace(QLatin1String("FILE"), folder + QStringLiteral("/ether.xml"));
        line.chop(1); // the box's note puts its own full stop
        checkBadInput<CXmlHandler>(
            path, QStringLiteral("Ошибка открытия файла : %1"),
            [](CXmlHandler &store) { return store.getList()->isEmpty(); }, refusedNote(line));
    } else {
        ModalCatcher catcher;
        CXmlHandler store(path);
        setAddress(store, 0, QStringLiteral("address 10.1.1.1"));
        QVERIFY(store.writeToXmlFile());
        QCOMPARE(catcher.count(), 0);
    }
    // Back, so that the folder can be removed.
    QCOMPARE(::chown(native.constData(), 0, 0), 0);
    QCOMPARE(::chmod(native.constData(), 0700), 0);
}

void TestCXmlHandler::linkSwappedInIsNeverFollowed()
{
    // The file as the node's set-up may lay it, a link to the real one: resolved at the start.
    const QString real =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.real"));
    const QString path = m_dir + QStringLiteral("/ether.xml");
    // The second argument is the link and the first its target: path points to real.
    QVERIFY(QFile::link(real, path));
    // Stands outside the store's folder. Its content is compared at the end to show that no write
    // went through the link.
    const QString victim = m_tmp->filePath(QStringLiteral("authorized_keys"));
    QVERIFY(pagetest::writeFile(victim, "ssh-ed25519 AAAA root@node\n"));

    ModalCatcher catcher;
    CXmlHandler store(path);
    setAddress(store, 0, QStringLiteral("address 10.1.1.1"));
    QVERIFY(store.writeToXmlFile());
    // The new text went to the file behind the link, and the link is still a link: replacing path
    // itself would have left real with the old settings.
    QCOMPARE(readFile(real), readFile(fixture(QStringLiteral("ether_delivered.edited.xml"))));
    QVERIFY(QFileInfo(path).isSymLink());

    // Swapped for a link to another file while the program runs.
    QVERIFY(QFile::remove(real));
    // The name that the store resolved at its start is now a link itself. Writing through it would
    // put the settings into victim.
    QVERIFY(QFile::link(victim, real));
    setAddress(store, 0, QStringLiteral("address 10.2.2.2"));
    // Both calls have to refuse: the ordinary write, and ensureSaved(), which must not report the
    // edit as saved.
    QVERIFY(!store.writeToXmlFile());
    QVERIFY(!store.ensureSaved());
    // One box from each call. They name path, the name the store was given, and not the resolved
    // one.
    QCOMPARE(catcher.count(), 2);
    for (const ModalCatcher::Box &box : catcher.boxes()) {
        QCOMPARE(box.text, QStringLiteral("Ошибка записи файла %1").arg(path));
        QCOMPARE(box.informativeText, QStringLiteral("Это символическая ссылка."));
    }
    QCOMPARE(readFile(victim), QByteArray("ssh-ed25519 AAAA root@node\n"));
    QVERIFY(QFileInfo(real).isSymLink());
}

void TestCXmlHandler::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("no room for the new text") << WriteFailure::SizeLimit;
    QTest::newRow("folder open to others") << WriteFailure::FolderOpenToOthers;
}

void TestCXmlHandler::failedWriteKeepsOldFile()
{
    QFETCH(WriteFailure, failure);

    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    checkFailedWrite<CXmlHandler>(
        failure, m_dir, path, QStringLiteral("Ошибка записи файла "),
        QStringLiteral("ether_delivered.edited.xml"),
        [](CXmlHandler &store) { setAddress(store, 0, QStringLiteral("address 10.1.1.1")); });
}

void TestCXmlHandler::textXmlCannotCarryIsNotWritten_data()
{
    // XML 1.0 has no way to hold these characters: a reference such as &#1; is just as ill-formed
    // as the bare character. So the store must refuse the write, or the file could not be read at
    // the next start.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("iface");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QString>("named"); // how the box names the field and the character
    const QString utf8 = QStringLiteral("ether_delivered.xml");
    const QString append = QStringLiteral("APPEND");
    const QString lines = QStringLiteral("bond0, Дополнительные параметры: символ ");
    QTest::newRow("control character")
        << utf8 << 0 << append << QString(QChar(0x01)) << lines + QStringLiteral("U+0001");
    // In a C++ string the hex escape ends at the bracket, which is no hex digit, so this is U+001B
    // followed by plain text. The box names only the character that cannot be written.
    QTest::newRow("escape of a terminal colour")
        << utf8 << 0 << append << QStringLiteral("\x1b[0m") << lines + QStringLiteral("U+001B");
    QTest::newRow("U+FFFE") << utf8 << 0 << append << QString(QChar(0xFFFE))
                            << lines + QStringLiteral("U+FFFE");
    // U+D83D is the first half of a pair. With its second half it would be a valid character;
    // alone it is none.
    QTest::newRow("half a surrogate pair")
        << utf8 << 0 << append << QString(QChar(0xD83D)) << lines + QStringLiteral("U+D83D");
    // The box names the interface by its own name and the key by a readable label, so a mistake on
    // the second page does not send the user to the first.
    QTest::newRow("address of the second interface")
        << utf8 << 1 << QStringLiteral("ADDRESS") << QString(QChar(0x07))
        << QStringLiteral("bond1, IP-адрес: символ U+0007");
}

void TestCXmlHandler::textXmlCannotCarryIsNotWritten()
{
    QFETCH(QString, file);
    QFETCH(int, iface);
    QFETCH(QString, key);
    QFETCH(QString, bad);
    QFETCH(QString, named);

    const QString path = copyFixture(file, m_dir, QStringLiteral("ether.xml"));
    const QByteArray original = readFile(path);
    ModalCatcher catcher;
    CXmlHandler store(path);
    QMultiMap<QString, QString> &map = *store.getList()->at(iface);
    // value() gives the first entry of a key that occurs more than once, the same one setFirst()
    // changes, so it can be put back below.
    const QString good = map.value(key);
    SettingsLines::setFirst(map, key, good + QStringLiteral(" ") + bad);
    QVERIFY(!store.writeToXmlFile());
    // The same text is refused again without a new box: three failed calls give two boxes in all.
    QVERIFY(!store.writeToXmlFile());
    QVERIFY(!store.ensureSaved());
    QCOMPARE(readFile(path), original);
    // Once while typing, again at the finish.
    QCOMPARE(catcher.count(), 2);
    for (const ModalCatcher::Box &box : catcher.boxes())
        QCOMPARE(box.text,
                 named + QStringLiteral(" не может быть записан.\nФайл %1 не записан.").arg(path));

    // With the character gone the store recovers without being rebuilt: both calls succeed and the
    // count of boxes stays at two.
    SettingsLines::setFirst(map, key, good);
    QVERIFY(store.writeToXmlFile());
    QVERIFY(store.ensureSaved());
    CXmlHandler again(path);
    QCOMPARE(again.getList()->at(iface)->value(key), good);
    QCOMPARE(catcher.count(), 2);
}

void TestCXmlHandler::finishCheckWritesOnlyWhatIsMissing()
{
    const QString path =
        copyFixture(QStringLiteral("ether_delivered.xml"), m_dir, QStringLiteral("ether.xml"));
    // The edited fixture is the state the file must end in, and the lambda makes exactly the edit
    // that leads to it.
    checkEnsureSaved<CXmlHandler>(
        path, QStringLiteral("ether_delivered.edited.xml"),
        [](CXmlHandler &store) { setAddress(store, 0, QStringLiteral("address 10.1.1.1")); });
}

// The class with Q_OBJECT is defined in a source file, so the output of moc has to be included
// below it; without that the program does not link.
QTEST_MAIN(TestCXmlHandler)
#include "tst_cxmlhandler.moc"
