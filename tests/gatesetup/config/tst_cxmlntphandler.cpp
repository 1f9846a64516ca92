/*
 * Runs the NTP settings store against real files and checks both the map it fills and the bytes it
 * leaves on disk. A typical test puts an ntp.xml into a folder made fresh by init(), opens a store
 * on it, edits the store's map through setServer() and calls writeToXmlFile(), then compares the
 * result with a fixture or with what a second store reads. Cases that need a special set-up, such
 * as damaged input or a failing write, are handed to the check templates of storetest together
 * with a lambda that edits or inspects the store.
 */
#include "config/cxmlntphandler.h"
#include "modalcatcher.h"
#include "config/settingslines.h"
#include "config/storecontents.h"
#include "config/storetestutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace storetest;

namespace
{

// Points the server lines at `address` the way the time-sync page does: the first entry of each
// key takes the new value, a missing key gets a new entry.
QMultiMap<QString, QString> &settings(CXmlNtpHandler &store)
{
    // SettingsLines works on a QMultiMap, hence the downcast; nothing checks it at run time. The
    // reference points into the store, so it must not be kept after the store is gone.
    return *static_cast<QMultiMap<QString, QString> *>(store.getMap());
}

void setServer(CXmlNtpHandler &store, const QString &address)
{
    SettingsLines::setFirst(settings(store), QStringLiteral("server_ip"),
                            QStringLiteral("server %1 iburst").arg(address));
    SettingsLines::setFirst(settings(store), QStringLiteral("restrict_server"),
                            QStringLiteral("restrict %1 notrap noquery").arg(address));
}

} // namespace

// Qt Test runs the private slots: init() and cleanup() around each test and each of its data rows,
// and a function ending in _data first, to supply the rows of the test it is named after.
class TestCXmlNtpHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsSettings_data();
    void readsSettings();
    void writesFile_data();
    void writesFile();
    void equalKeysKeepFileOrderOverSessions();
    void readsBackWhatItWrote_data();
    void readsBackWhatItWrote();
    void utf8WhateverTheLocale();
    void instructionInsideATextIsLeftOut();
    void untouchedWithoutEdit();
    void everyEncodingWrittenBackAsRead_data();
    void everyEncodingWrittenBackAsRead();
    void badInput_data();
    void badInput();
    void unreadableRefused_data();
    void unreadableRefused();
    void leftoversOfAKilledRunRemoved();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void finishCheckWritesOnlyWhatIsMissing();

private:
    // Owns the folder on disk; destroying the object removes it unless auto-removal was switched
    // off.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // The "gate" folder inside the temporary one. It starts empty, so a test can list it and take
    // whatever is beside ntp.xml for a leftover.
    QString m_dir;
};

void TestCXmlNtpHandler::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_dir = m_tmp->filePath(QStringLiteral("gate"));
    QVERIFY(QDir().mkdir(m_dir));
}

void TestCXmlNtpHandler::cleanup()
{
    // A failed test keeps its files for inspection. This has to come before the reset below,
    // because the destructor is what deletes the folder.
    if (QTest::currentTestFailed()) {
        m_tmp->setAutoRemove(false);
        qInfo("kept %s", qPrintable(m_tmp->path()));
    }
    m_tmp.reset();
}

void TestCXmlNtpHandler::readsSettings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Entries>("expected");

    const QString append = QStringLiteral("APPEND"), drift = QStringLiteral("driftfile"),
                  restrict = QStringLiteral("restrict_server"),
                  server = QStringLiteral("server_ip");
    // Upper case sorts first; equal keys keep the file's order.
    QTest::newRow("delivered")
        << QStringLiteral("ntp_delivered.xml")
        << Entries{{append, QStringLiteral("tinker panic 0")},
                   {drift, QStringLiteral("driftfile /var/lib/ntp/ntp.drift")},
                   {restrict, QStringLiteral("restrict 10.0.0.1 notrap noquery")},
                   {server, QStringLiteral("server 10.0.0.1 iburst")}};
    // A repeated key gives one entry per element, here "x" before "y". QString() equals an empty
    // string, so the restrict_server entry must be present with an empty value, not be missing.
    QTest::newRow("other root, nested key, foreign elements")
        << QStringLiteral("ntp_foreign.xml")
        << Entries{{append, QStringLiteral("x")},
                   {append, QStringLiteral("y")},
                   {drift, QStringLiteral("driftfile /var/lib/ntp/ntp.drift")},
                   {restrict, QString()},
                   {server, QStringLiteral("server 10.0.0.1 iburst")}};
}

void TestCXmlNtpHandler::readsSettings()
{
    QFETCH(QString, file);
    QFETCH(Entries, expected);

    // Set up before the store, so that a box shown while the file is being opened is counted too.
    ModalCatcher catcher;
    CXmlNtpHandler store(fixture(file));
    QCOMPARE(settingsOf(store), expected);
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlNtpHandler::writesFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expectedFile");

    QTest::newRow("edit: doctype ntp, no declaration, map order")
        << QStringLiteral("ntp_delivered.xml") << QStringLiteral("10.0.0.9")
        << QStringLiteral("ntp_delivered.edited.xml");
    // No address means no edit, so every difference from the input comes from the rewriting
    // itself.
    QTest::newRow("root renamed, APPEND in order, empty element, foreign parts dropped")
        << QStringLiteral("ntp_foreign.xml") << QString()
        << QStringLiteral("ntp_foreign.edited.xml");
    QTest::newRow("Cyrillic, & and < intact, missing key added")
        << QStringLiteral("ntp_text.xml") << QStringLiteral("10.0.0.9")
        << QStringLiteral("ntp_text.edited.xml");
}

void TestCXmlNtpHandler::writesFile()
{
    QFETCH(QString, file);
    QFETCH(QString, server);
    QFETCH(QString, expectedFile);

    const QString path = copyFixture(file, m_dir, QStringLiteral("ntp.xml"));
    ModalCatcher catcher;
    CXmlNtpHandler store(path);
    // An empty address leaves the map as read; the write below must still produce the normalised
    // file.
    if (!server.isEmpty()) setServer(store, server);
    store.writeToXmlFile();
    // Compared byte for byte, so a write that failed or did nothing shows up here although the
    // return value is not looked at.
    QCOMPARE(readFile(path), readFile(fixture(expectedFile)));
    QCOMPARE(catcher.count(), 0);
    // Hidden entries are listed as well, so a temporary file left behind by the write fails the
    // test.
    QCOMPARE(QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("ntp.xml")});
}

void TestCXmlNtpHandler::equalKeysKeepFileOrderOverSessions()
{
    // Every entry is written back, the second server line too: each session must find the
    // lines where the last one left them, and show and edit the same server.
    const QString path = m_dir + QStringLiteral("/ntp.xml");
    QVERIFY(pagetest::writeFile(path, "<ntp>\n"
                                      " <server_ip>server a iburst</server_ip>\n"
                                      " <APPEND>tos minsane 1</APPEND>\n"
                                      " <server_ip>server b iburst</server_ip>\n"
                                      " <APPEND>tinker panic 0</APPEND>\n"
                                      "</ntp>\n"));
    // Keys come out in map order, no longer interleaved as in the input, while equal keys keep
    // their order among themselves. The restrict line was missing from the input and is added by
    // setServer().
    const QByteArray expected = "<!DOCTYPE ntp>\n<ntp>\n"
                                " <APPEND>tos minsane 1</APPEND>\n"
                                " <APPEND>tinker panic 0</APPEND>\n"
                                " <restrict_server>restrict a2 notrap noquery</restrict_server>\n"
                                " <server_ip>server a2 iburst</server_ip>\n"
                                " <server_ip>server b iburst</server_ip>\n"
                                "</ntp>\n";
    for (int session = 0; session < 2; ++session) {
        CXmlNtpHandler store(path);
        // QMultiMap::value() returns the most recently inserted of equal keys. Plain inserts in
        // file order would therefore yield "server b iburst" here, and the edit would hit the
        // wrong server.
        QCOMPARE(settings(store).value(QStringLiteral("server_ip")),
                 session == 0 ? QStringLiteral("server a iburst")
                              : QStringLiteral("server a2 iburst"));
        setServer(store, QStringLiteral("a2"));
        QVERIFY(store.writeToXmlFile());
        // The same bytes are expected both times. If a session reversed equal keys, the second one
        // would find server b in front and overwrite it with a2.
        QCOMPARE(readFile(path), expected);
    }
}

void TestCXmlNtpHandler::readsBackWhatItWrote_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : {"ntp_delivered.xml", "ntp_foreign.xml", "ntp_text.xml"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

void TestCXmlNtpHandler::readsBackWhatItWrote()
{
    QFETCH(QString, file);
    // Latin-1 has no Cyrillic letters, so text that went through the locale's codec on its way in
    // or out would be damaged.
    const LocaleCodec latin1("ISO-8859-1");
    const QString path = copyFixture(file, m_dir, QStringLiteral("ntp.xml"));
    checkRoundTrip<CXmlNtpHandler>(
        path,
        [](CXmlNtpHandler &store) {
            // What the page does: the server, and lines holding markup, blanks and Cyrillic.
            setServer(store, QStringLiteral("ntp1.example.org"));
            // The added text is picked to be awkward in XML: a leading blank, a tab, quotes,
            // markup characters, the sequence ]]> that may not stand unescaped in character data,
            // and a character that takes two UTF-16 units.
            SettingsLines::setAppendLines(
                settings(store),
                SettingsLines::appendText(settings(store)) +
                    QStringLiteral("\n fudge 127.127.1.0 # <местный> & \"резерв\" ]]> 😀\n\tx\n"));
        },
        settingsOf);
}

void TestCXmlNtpHandler::utf8WhateverTheLocale()
{
    const LocaleCodec latin1("ISO-8859-1");
    const QString path =
        copyFixture(QStringLiteral("ntp_text.xml"), m_dir, QStringLiteral("ntp.xml"));
    {
        CXmlNtpHandler store(path);
        setServer(store, QStringLiteral("10.0.0.9"));
        store.writeToXmlFile();
    }
    QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ntp_text.edited.xml"))));
    CXmlNtpHandler again(path);
    // The matching bytes above prove the writing; this proves that reading does not depend on the
    // locale either.
    QCOMPARE(again.getMap()->value(QStringLiteral("APPEND")),
             QStringLiteral("# сервер времени & резерв <основной>"));
}

void TestCXmlNtpHandler::everyEncodingWrittenBackAsRead_data()
{
    QTest::addColumn<QString>("file");
    for (const QString &label : encodingLabels())
        QTest::newRow(qPrintable(label)) << QStringLiteral("ntp_%1.xml").arg(label);
}

void TestCXmlNtpHandler::everyEncodingWrittenBackAsRead()
{
    QFETCH(QString, file);
    const LocaleCodec latin1("ISO-8859-1");
    const QString path = m_dir + QStringLiteral("/ntp.xml");
    // Copied as raw bytes, because any decoding on the way would lose the encoding under test.
    QVERIFY(pagetest::writeFile(path, readFile(encodingFixture(file))));
    {
        ModalCatcher catcher;
        CXmlNtpHandler store(path);
        QCOMPARE(store.getMap()->value(QStringLiteral("APPEND")),
                 QStringLiteral("# сервер времени & резерв 😀"));
        // The count catches entries lost or doubled elsewhere, which the check of a single value
        // would miss.
        QCOMPARE(store.getMap()->size(), 4);
    }
    checkWrittenBackAsRead<CXmlNtpHandler>(
        path,
        [](CXmlNtpHandler &store, bool edit) {
            // The edited address has Cyrillic letters, so the new text is put through the encoding
            // too, not just the text that was already there.
            setServer(store, edit ? QStringLiteral("ntp.пример.рф") : QStringLiteral("10.0.0.1"));
        },
        settingsOf);
}

void TestCXmlNtpHandler::instructionInsideATextIsLeftOut()
{
    // Only the values are written, so what the DOM would make of the instruction does not
    // matter here, unlike in the interface store.
    const QString path = m_dir + QStringLiteral("/ntp.xml");
    QVERIFY(pagetest::writeFile(path, "<ntp><server_ip>server a<?pi x?> iburst</server_ip></ntp>"));
    ModalCatcher catcher;
    {
        CXmlNtpHandler store(path);
        // The text on both sides of the instruction is joined: "server a" and " iburst" give one
        // value.
        QCOMPARE(store.getMap()->value(QStringLiteral("server_ip")),
                 QStringLiteral("server a iburst"));
        QVERIFY(store.writeToXmlFile());
    }
    QVERIFY(!readFile(path).contains("<?pi"));
    CXmlNtpHandler again(path);
    QCOMPARE(again.getMap()->value(QStringLiteral("server_ip")), QStringLiteral("server a iburst"));
    QCOMPARE(catcher.count(), 0);
}

void TestCXmlNtpHandler::untouchedWithoutEdit()
{
    const QString path =
        copyFixture(QStringLiteral("ntp_foreign.xml"), m_dir, QStringLiteral("ntp.xml"));
    // Taken before the store exists, so that a write at any point of its life is noticed.
    const QDateTime before = modified(path);
    {
        CXmlNtpHandler store(path);
        QCOMPARE(store.getMap()->size(), 5);
    }
    // Rewriting this fixture would rename its root and drop its foreign parts, so even a write
    // without an edit would change the bytes. The time below also catches a write of identical
    // bytes.
    QCOMPARE(readFile(path), readFile(fixture(QStringLiteral("ntp_foreign.xml"))));
    QCOMPARE(modified(path), before);
}

void TestCXmlNtpHandler::badInput_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("boxText"); // "%1" stands for the path

    const QString structure = QStringLiteral("Ошибка в структуре файла: %1");
    // The file is never created for this row, so its content is unused.
    QTest::newRow("missing") << false << QByteArray()
                             << QStringLiteral("Ошибка открытия файла: %1");
    QTest::newRow("no key element")
        << true << readFile(fixture(QStringLiteral("ntp_nokeys.xml"))) << QString();
    for (const QString &file : badFiles())
        QTest::newRow(qPrintable(file)) << true << readFile(fixture(file)) << structure;
    // Deep enough to overflow the stack of the DOM's recursion.
    QTest::newRow("50000 levels deep")
        << true << nested(50000, "<server_ip>server a iburst</server_ip>") << structure;
    for (const QString &file : uncarriableEncodings())
        QTest::newRow(qPrintable(file)) << true << readFile(encodingFixture(file)) << structure;
}

void TestCXmlNtpHandler::badInput()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, boxText);

    const QString path = m_dir + QStringLiteral("/ntp.xml");
    if (exists) QVERIFY(pagetest::writeFile(path, content));
    // Whatever is wrong with the input, the map has to end up empty rather than partly filled.
    checkBadInput<CXmlNtpHandler>(path, boxText,
                                  [](CXmlNtpHandler &store) { return store.getMap()->isEmpty(); });
}

void TestCXmlNtpHandler::unreadableRefused_data()
{
    QTest::addColumn<Unreadable>("kind");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang.
    QTest::newRow("a FIFO") << Unreadable::Fifo;
    // This device never reaches an end, so reading until the end would not finish.
    QTest::newRow("a link to /dev/zero") << Unreadable::Device;
    // That is 4194305 bytes, the smallest size past the limit.
    QTest::newRow("one byte over 4 MiB") << Unreadable::TooLarge;
}

void TestCXmlNtpHandler::unreadableRefused()
{
    QFETCH(Unreadable, kind);
    // The expected text is the one for a file that cannot be opened, as for a missing file, not
    // the one for a broken structure.
    checkUnreadable<CXmlNtpHandler>(
        kind, m_dir + QStringLiteral("/ntp.xml"), QStringLiteral("Ошибка открытия файла: "),
        [](CXmlNtpHandler &store) { return store.getMap()->isEmpty(); });
}

void TestCXmlNtpHandler::leftoversOfAKilledRunRemoved()
{
    const QString path =
        copyFixture(QStringLiteral("ntp_delivered.xml"), m_dir, QStringLiteral("ntp.xml"));
    checkLeftoversRemoved<CXmlNtpHandler>(m_dir, path);
}

void TestCXmlNtpHandler::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<WriteFailure>("failure");
    QTest::newRow("no room for the new text") << WriteFailure::SizeLimit;
    QTest::newRow("folder open to others") << WriteFailure::FolderOpenToOthers;
}

void TestCXmlNtpHandler::failedWriteKeepsOldFile()
{
    QFETCH(WriteFailure, failure);

    const QString path =
        copyFixture(QStringLiteral("ntp_delivered.xml"), m_dir, QStringLiteral("ntp.xml"));
    checkFailedWrite<CXmlNtpHandler>(
        failure, m_dir, path, QStringLiteral("Ошибка записи файла:"),
        QStringLiteral("ntp_delivered.edited.xml"),
        [](CXmlNtpHandler &store) { setServer(store, QStringLiteral("10.0.0.9")); });
}

void TestCXmlNtpHandler::finishCheckWritesOnlyWhatIsMissing()
{
    const QString path =
        copyFixture(QStringLiteral("ntp_delivered.xml"), m_dir, QStringLiteral("ntp.xml"));
    // Uses the same pair of address and edited fixture as failedWriteKeepsOldFile().
    checkEnsureSaved<CXmlNtpHandler>(
        path, QStringLiteral("ntp_delivered.edited.xml"),
        [](CXmlNtpHandler &store) { setServer(store, QStringLiteral("10.0.0.9")); });
}

// The class is declared in a source file, so the moc output must be included after it; without
// that the Q_OBJECT members would be undefined at link time.
QTEST_MAIN(TestCXmlNtpHandler)
#include "tst_cxmlntphandler.moc"
