/*
 * Checks the time service page together with a real CXmlNtpHandler on a scratch XML file. A
 * Fixture writes the file, loads the store, builds the page over it and finds the address field
 * and the box of additional lines. The tests type into these and then compare three places: the
 * widgets, the store's map and the file, which is written again at each edit. The server address
 * goes into two entries, server_ip and restrict_server, and each line of the box becomes one
 * APPEND entry. A file or a server line the page cannot edit leads to read-only fields and a note
 * that gives the reason.
 */
#include "config/cxmlntphandler.h"
#include "config/ntppage.h"
#include "modalcatcher.h"
#include "pagetestutil.h"

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using pagetest::buddyOf;
using pagetest::lines;
using pagetest::readFile;

namespace
{

// "y" stands before "x" on purpose: sorting the entries by value would swap them and be noticed.
// Some tests compare the file with this text byte for byte, so its blanks and the last line end
// count.
const QByteArray delivered = R"(<!DOCTYPE ntp>
<ntp>
 <APPEND>y</APPEND>
 <APPEND>x</APPEND>
 <driftfile>driftfile /var/lib/ntp/ntp.drift</driftfile>
 <restrict_server>restrict 10.0.0.1 notrap noquery</restrict_server>
 <server_ip>server 10.0.0.1 iburst</server_ip>
</ntp>
)";

// The text of the label whose buddy is the address field. The ampersand belongs to it, because
// buddyOf is given the label's text as the page sets it.
QString serverLabel()
{
    return QStringLiteral("&IP-адрес сервера:");
}

// The page over a store of `content` (no file for a null array), shown as the operator sees it.
struct Fixture {
    Fixture(const QString &filePath, const QByteArray &content) : path(filePath)
    {
        // An empty but non-null array would still create a file; only a null one leaves the path
        // without any.
        if (!content.isNull()) pagetest::writeFile(path, content);
        store = std::make_unique<CXmlNtpHandler>(path);
        // The page gets a plain pointer to the store and does not own it, so the store has to be
        // there first and outlive the page.
        page = std::make_unique<NtpPage>(store.get());
        page->show();
        server = buddyOf<QLineEdit>(page.get(), serverLabel());
        box = page->findChild<QTextEdit *>(QStringLiteral("additionalParametersEdit"));
    }
    QStringList values(const char *key) const
    {
        // The store's map is a QMultiMap; QMap's own values(key) is gone in Qt 5.15.
        return static_cast<QMultiMap<QString, QString> *>(store->getMap())
            ->values(QString::fromLatin1(key));
    }

    QString path;
    // Members are destroyed in reverse order, so the page goes before the store it points to.
    // Swapping these two lines would turn that round.
    std::unique_ptr<CXmlNtpHandler> store;
    std::unique_ptr<NtpPage> page;
    // Both widgets belong to the page and must not be deleted here. They stay null if the page has
    // no such widget.
    QLineEdit *server = nullptr;
    QTextEdit *box = nullptr;
};

} // namespace

class TestNtpPage : public QObject
{
    Q_OBJECT

private slots:
    void showsTheServerAddressAndTheLines();
    void serverLinesAreReadByWord_data();
    void serverLinesAreReadByWord();
    void typingAnAddressKeepsBothLinesAtEachKeystroke();
    void serverFieldAdmitsAddressesAndHostNames_data();
    void serverFieldAdmitsAddressesAndHostNames();
    void blanksAroundTheAddressAreDropped();
    void additionalLinesBecomeAppendEntriesInOrder_data();
    void additionalLinesBecomeAppendEntriesInOrder();
    void additionalLinesKeepTheirOrderOverSessions();
    void linesThatLookLikeMarkupStayPlainText();
    void aFileWithoutSettingsIsReadOnly_data();
    void aFileWithoutSettingsIsReadOnly();
    void aDriftfileAloneIsEnoughToEdit();
    void showsTheFindingsOfTheServer();
    void aPastedControlCharacterIsNamed();
};

void TestNtpPage::showsTheServerAddressAndTheLines()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    QVERIFY(f.server);
    QCOMPARE(f.server->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(f.box->toPlainText(), QStringLiteral("y\nx"));
    // isHidden() tells whether the label itself was hidden, regardless of whether its parents are
    // on screen.
    QVERIFY(f.page->findChild<QLabel *>(QStringLiteral("noSettingsLabel"))->isHidden());
    QVERIFY(!f.server->isReadOnly());
    QCOMPARE(f.page->subTitle(),
             QStringLiteral("<b><font size =\"+2\">Настройка системы единого времени</font></b>"));
    QVERIFY(f.page->title().isEmpty());
    QCOMPARE(f.page->nextId(), 5);
    // Opening and showing the page must not write: the file still holds exactly the delivered
    // bytes.
    QCOMPARE(readFile(f.path), delivered);
}

void TestNtpPage::serverLinesAreReadByWord_data()
{
    // The server line as the file has it, what the field shows, both lines after typing 10.9.9.9
    // in place of the shown value, and why a line is shown whole and left alone.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("restrict");
    QTest::addColumn<QString>("why"); // the note of a line shown whole
    const QString restrict = QStringLiteral("restrict 10.9.9.9 notrap noquery");
    const QString kept = QStringLiteral("restrict 10.0.0.1 notrap noquery");
    QTest::newRow("delivered") << "server 10.0.0.1 iburst"
                               << "10.0.0.1"
                               << "server 10.9.9.9 iburst" << restrict << "";
    QTest::newRow("without iburst") << "server 192.168.1.100"
                                    << "192.168.1.100"
                                    << "server 10.9.9.9" << restrict << "";
    QTest::newRow("options") << "server 10.0.0.5 iburst prefer minpoll 4"
                             << "10.0.0.5"
                             << "server 10.9.9.9 iburst prefer minpoll 4" << restrict << "";
    // Only the address word is replaced. The two blanks before it and the tab after it stay as the
    // file had them.
    QTest::newRow("two blanks, a tab") << "server  10.0.0.5\tiburst"
                                       << "10.0.0.5"
                                       << "server  10.9.9.9\tiburst" << restrict << "";
    QTest::newRow("host name") << "server ntp1.example.org iburst"
                               << "ntp1.example.org"
                               << "server 10.9.9.9 iburst" << restrict << "";
    // The keyword without an address is still editable: the field starts empty, and the typed
    // address goes in behind the keyword. The expected line ends with a blank.
    QTest::newRow("keyword alone") << "server "
                                   << ""
                                   << "server 10.9.9.9 " << restrict << "";
    // 0.3 has a dot like an address or a host name, but as the value of an option it must not
    // count as a second address.
    QTest::newRow("an option's decimal number") << "server 10.0.0.5 maxdelay 0.3"
                                                << "10.0.0.5"
                                                << "server 10.9.9.9 maxdelay 0.3" << restrict << "";
    // The address could be read here, but without the word server in front the line is not taken
    // apart, so the field shows it and locks.
    QTest::newRow("no keyword") << "192.168.1.1"
                                << "192.168.1.1"
                                << "192.168.1.1" << kept
                                << "строка «192.168.1.1» не начинается со слова server";
    QTest::newRow("another keyword")
        << "pool 2.debian.pool.ntp.org iburst"
        << "pool 2.debian.pool.ntp.org iburst"
        << "pool 2.debian.pool.ntp.org iburst" << kept
        << "строка «pool 2.debian.pool.ntp.org iburst» не начинается со слова server";
    QTest::newRow("two addresses")
        << "server 10.0.0.5 10.0.0.6 iburst"
        << "server 10.0.0.5 10.0.0.6 iburst"
        << "server 10.0.0.5 10.0.0.6 iburst" << kept
        << "в строке «server 10.0.0.5 10.0.0.6 iburst» после слова server больше одного адреса";
    // The second address need not be numeric: a host name right behind the first address locks the
    // field as well.
    QTest::newRow("an address and a host name")
        << "server 10.0.0.5 ntp2.example.org"
        << "server 10.0.0.5 ntp2.example.org"
        << "server 10.0.0.5 ntp2.example.org" << kept
        << "в строке «server 10.0.0.5 ntp2.example.org» после слова server больше одного адреса";
}

void TestNtpPage::serverLinesAreReadByWord()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(QString, server);
    QFETCH(QString, restrict);
    QFETCH(QString, why);
    pagetest::ScratchDir dir;
    // The line goes into the XML as it is, so rows must not contain characters that need escaping,
    // such as & or <.
    Fixture f(dir.file(QStringLiteral("ntp.xml")),
              "<ntp><server_ip>" + line.toUtf8() +
                  "</server_ip><restrict_server>restrict 10.0.0.1 notrap noquery</restrict_server>"
                  "</ntp>");
    // A line with a note is shown whole and left alone.
    const bool readOnly = !why.isEmpty();
    QCOMPARE(f.server->text(), shown);
    QCOMPARE(f.server->isReadOnly(), readOnly);
    auto *note = f.page->findChild<QLabel *>(QStringLiteral("noSettingsLabel"));
    QCOMPARE(note->isHidden(), !readOnly);
    if (readOnly) {
        QCOMPARE(note->text(),
                 QStringLiteral("IP-адрес сервера: %1. Поле доступно только для чтения.").arg(why));
    }
    // Done for read-only rows too. There the keys have no effect, and the unchanged lines below
    // prove it.
    f.server->selectAll();
    QTest::keyClicks(f.server, QStringLiteral("10.9.9.9"));
    QCOMPARE(f.values("server_ip"), QStringList{server});
    QCOMPARE(f.values("restrict_server"), QStringList{restrict});
}

void TestNtpPage::typingAnAddressKeepsBothLinesAtEachKeystroke()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    // Emptied, the server leaves no line: a bare "server" would stop the time service.
    pagetest::retype(f.server, QString());
    QCOMPARE(f.values("server_ip"), QStringList());
    QCOMPARE(f.values("restrict_server"), QStringList());
    // The word is also part of both tag names, server_ip and restrict_server, so this shows that
    // the elements are gone and not just empty.
    QVERIFY(!readFile(f.path).contains("server"));

    const QByteArray address = "10.0.0.9";
    for (int i = 0; i < address.size(); ++i) {
        // Each key is an edit of its own, so the file passes through "1", "10", "10." and so on.
        // The unfinished address is stored each time, with nothing held back until it is complete.
        QTest::keyClick(f.server, address.at(i));
        const QByteArray typed = address.left(i + 1);
        const QByteArray file = readFile(f.path);
        // The lines had been removed when the field was emptied, yet "iburst" returns here and
        // "notrap noquery" below, so the options survive an empty field.
        QVERIFY2(file.contains("<server_ip>server " + typed + " iburst</server_ip>"), file);
        QVERIFY2(file.contains("<restrict_server>restrict " + typed + " notrap noquery<"), file);
    }
    QCOMPARE(f.values("server_ip"), lines("server 10.0.0.9 iburst"));
    QCOMPARE(f.values("restrict_server"), lines("restrict 10.0.0.9 notrap noquery"));
    QCOMPARE(f.values("driftfile"), lines("driftfile /var/lib/ntp/ntp.drift"));
    // QMultiMap lists the values of one key with the newest first. Entries inserted in the order
    // of the file would come out as x, y, so this also fixes how the store fills its map.
    QCOMPARE(f.values("APPEND"), lines("y|x"));
}

void TestNtpPage::serverFieldAdmitsAddressesAndHostNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("address") << "192.168.1.100"
                             << "192.168.1.100";
    QTest::newRow("host name") << "ntp1.example-site.org"
                               << "ntp1.example-site.org";
    // Characters that fit neither an address nor a host name are refused one by one, and the
    // typing goes on behind them: "root@ntp" loses just the "@".
    QTest::newRow("mail address") << "root@ntp"
                                  << "rootntp";
    QTest::newRow("slash") << "ntp/1"
                           << "ntp1";
    // A blank is accepted at the end, as pasted text may bring one along, but then nothing may
    // follow it, so the "1" is refused.
    QTest::newRow("blank inside") << "ntp 1"
                                  << "ntp ";
    // The second dot would leave an empty label between the two, so it is dropped and "org"
    // follows the first dot.
    QTest::newRow("empty label") << "ntp..org"
                                 << "ntp.org";
    QTest::newRow("hyphen first") << "-ntp"
                                  << "ntp";
}

void TestNtpPage::serverFieldAdmitsAddressesAndHostNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    pagetest::retype(f.server, QString());
    QTest::keyClicks(f.server, typed);
    QCOMPARE(f.server->text(), shown);
    // The field may end in a blank while the stored line does not: "ntp " is stored as "server ntp
    // iburst".
    QCOMPARE(f.values("server_ip"),
             QStringList{QStringLiteral("server ") + shown.trimmed() + QStringLiteral(" iburst")});
}

void TestNtpPage::blanksAroundTheAddressAreDropped()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    // Pasted text, with the blanks a copy often brings along.
    f.server->selectAll();
    f.server->insert(QStringLiteral(" 10.0.0.9 "));
    // The field keeps the blanks as pasted. They are dropped only on the way to the store, so the
    // text does not change under the cursor.
    QCOMPARE(f.server->text(), QStringLiteral(" 10.0.0.9 "));
    QCOMPARE(f.values("server_ip"), lines("server 10.0.0.9 iburst"));
    QCOMPARE(f.values("restrict_server"), lines("restrict 10.0.0.9 notrap noquery"));
}

void TestNtpPage::additionalLinesBecomeAppendEntriesInOrder_data()
{
    // Keys typed into the emptied box; "\n" stands for the Return key.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("three lines") << "a\nb\nc" << lines("a|b|c");
    // A line break at the end opens a second, empty line, and that line gets an entry of its own.
    QTest::newRow("ends with a line break") << "a\n" << lines("a|");
    QTest::newRow("emptied") << "" << lines("");
}

void TestNtpPage::additionalLinesBecomeAppendEntriesInOrder()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, entries);
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    pagetest::retype(f.box, typed);
    QCOMPARE(f.values("APPEND"), entries);
    // Editing the box must leave the other entries alone, although the whole file is written
    // again.
    QCOMPARE(f.values("server_ip"), lines("server 10.0.0.1 iburst"));
    QCOMPARE(f.values("restrict_server"), lines("restrict 10.0.0.1 notrap noquery"));
    QCOMPARE(f.values("driftfile"), lines("driftfile /var/lib/ntp/ntp.drift"));
}

void TestNtpPage::linesThatLookLikeMarkupStayPlainText()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), R"(<ntp>
<APPEND>fudge 127.127.1.0 stratum 10 # &lt;i&gt;local&lt;/i&gt; &amp; safe</APPEND>
<server_ip>server 10.0.0.1 iburst</server_ip>
</ntp>)");
    const QString line = QStringLiteral("fudge 127.127.1.0 stratum 10 # <i>local</i> & safe");
    // The entities of the file are decoded once, and the box shows the tags as characters. Taken
    // as rich text, the line would lose its <i> and </i>.
    QCOMPARE(f.box->toPlainText(), line);
    // A key in the other field is enough to have the file written, so this shows the untouched box
    // line going out again. On the way < and & are escaped, while > is written as it is.
    QTest::keyClick(f.server, '0');
    QVERIFY(readFile(f.path).contains(
        "<APPEND>fudge 127.127.1.0 stratum 10 # &lt;i>local&lt;/i> &amp; safe</APPEND>"));
    f.box->moveCursor(QTextCursor::End);
    // Now the box itself is edited. The line must reach the store unescaped and with just the one
    // character added, as escaping belongs to the file.
    QTest::keyClick(f.box, '!');
    QCOMPARE(f.values("APPEND"), QStringList{line + QLatin1Char('!')});
}

void TestNtpPage::additionalLinesKeepTheirOrderOverSessions()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ntp.xml"));
    {
        Fixture f(path, delivered);
        // Edits the server only, so the two APPEND lines are written from what was loaded. An
        // order turned round by loading or saving would show here.
        QTest::keyClick(f.server, '0');
        QVERIFY(readFile(f.path).contains(" <APPEND>y</APPEND>\n <APPEND>x</APPEND>\n"));
        pagetest::retype(f.box, QStringLiteral("tos minsane 1\ntinker panic 0"));
    }
    // Two rounds are needed because an order reversed at each load would be right again after an
    // even number of them. Each round changes the server field to force a write.
    for (int session = 0; session < 2; ++session) {
        // The Fixture writes its content to the path first, so it is given the file's own bytes to
        // leave the file as the last session saved it.
        Fixture f(path, readFile(path));
        QCOMPARE(f.box->toPlainText(), QStringLiteral("tos minsane 1\ntinker panic 0"));
        QTest::keyClick(f.server, '1');
        QVERIFY(readFile(f.path).contains(" <APPEND>tos minsane 1</APPEND>\n"
                                          " <APPEND>tinker panic 0</APPEND>\n"));
    }
}

void TestNtpPage::aFileWithoutSettingsIsReadOnly_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<int>("boxes");
    // The element is called server and not server_ip, so the file is well formed but holds no
    // entry this page knows.
    QTest::newRow("no time-sync entries")
        << QByteArray("<ntp><server>10.0.0.1</server></ntp>\n") << 0;
    QTest::newRow("no file") << QByteArray() << 1;
}

void TestNtpPage::aFileWithoutSettingsIsReadOnly()
{
    QFETCH(QByteArray, content);
    QFETCH(int, boxes);

    pagetest::ScratchDir dir;
    // Created before the Fixture, because a missing file raises its box already while the store
    // and the page are set up.
    ModalCatcher catcher;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), content);
    QCOMPARE(catcher.count(), boxes);
    const auto *note = f.page->findChild<QLabel *>(QStringLiteral("noSettingsLabel"));
    // The note is visible only once the page is shown, which the Fixture has done.
    QVERIFY(note->isVisible());
    // A file that was not read is said to be refused, not to hold no settings.
    QCOMPARE(note->text(),
             boxes ? QStringLiteral("Файл %1 не принят: файла нет. Поля доступны только для "
                                    "чтения.")
                         .arg(f.path)
                   : QStringLiteral("В файле %1 нет настроек службы времени. Поля доступны "
                                    "только для чтения.")
                         .arg(f.path));
    QVERIFY(f.server->isReadOnly());
    QVERIFY(f.box->isReadOnly());
    // Typing into the locked fields must change neither the widgets nor the store nor the file,
    // and must raise no further box.
    QTest::keyClicks(f.server, QStringLiteral("10.0.0.9"));
    QTest::keyClicks(f.box, QStringLiteral("tos"));
    QVERIFY(f.server->text().isEmpty());
    QVERIFY(f.box->toPlainText().isEmpty());
    QVERIFY(f.store->getMap()->isEmpty());
    QCOMPARE(readFile(f.path), content);
    // QByteArray treats null and empty as equal, so the comparison above would accept a newly
    // created empty file. This line rules that out.
    QCOMPARE(QFile::exists(f.path), !content.isNull());
    QCOMPARE(catcher.count(), boxes);
}

void TestNtpPage::aDriftfileAloneIsEnoughToEdit()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")),
              "<ntp><driftfile>driftfile /d</driftfile></ntp>");
    // One known entry makes the page editable. The server and restrict lines do not exist yet, so
    // they are made from scratch with their usual options.
    QTest::keyClick(f.server, '1');
    QCOMPARE(f.values("server_ip"), lines("server 1 iburst"));
    QCOMPARE(f.values("restrict_server"), lines("restrict 1 notrap noquery"));
    // The exact bytes fix the layout: a DOCTYPE line, one blank of indent, and elements in the
    // order of their keys. There is no APPEND element, as the box was not touched.
    QCOMPARE(readFile(f.path), QByteArray("<!DOCTYPE ntp>\n<ntp>\n"
                                          " <driftfile>driftfile /d</driftfile>\n"
                                          " <restrict_server>restrict 1 notrap noquery"
                                          "</restrict_server>\n"
                                          " <server_ip>server 1 iburst</server_ip>\n"
                                          "</ntp>\n"));
}

void TestNtpPage::showsTheFindingsOfTheServer()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    QSignalSpy edited(f.page.get(), &NtpPage::addressesEdited);
    pagetest::retype(f.server, QString());
    QTest::keyClicks(f.server, QStringLiteral(" 127.0.0.1"));
    QCOMPARE(edited.count(), 11);
    QTest::keyClicks(f.box, QStringLiteral("tos"));
    // The box holds no address, so typing there must not announce an address edit.
    QCOMPARE(edited.count(), 11);
    CNetworkCheck::Settings settings;
    f.page->networkValues(settings);
    // The check gets the text as it stands in the field, with the leading blank, unlike the stored
    // line.
    QCOMPARE(settings.timeServer, QStringLiteral(" 127.0.0.1"));
    QVERIFY(settings.timeServerInUse);
    QVERIFY(settings.interfaces.isEmpty());

    const QString server = QStringLiteral("ntp: IP-адрес сервера");
    // The first finding points to the gateway of an interface and the second to the time server.
    // The page has to pick its own by place, so only the second may appear.
    const QVector<CNetworkCheck::Finding> findings{
        {QStringLiteral("bond0: шлюз"), {{0, CNetworkCheck::Field::Gateway}}},
        {server, {CNetworkCheck::timeServerPlace}}};
    f.page->showFindings(findings);
    QCOMPARE(pagetest::findingsShown(f.page.get()), QStringList{server});
    const QAction *mark = pagetest::findingMark(f.server);
    QVERIFY(mark);
    QCOMPARE(mark->toolTip(), server);

    f.page->showFindings({});
    QVERIFY(pagetest::findingsShown(f.page.get()).isEmpty());
    // An empty list must take away both the text and the mark in the field, or an old finding
    // would stay after the value is corrected.
    QVERIFY(!pagetest::findingMark(f.server));
}

void TestNtpPage::aPastedControlCharacterIsNamed()
{
    pagetest::ScratchDir dir;
    Fixture f(dir.file(QStringLiteral("ntp.xml")), delivered);
    ModalCatcher catcher;
    f.box->moveCursor(QTextCursor::End);
    // Inserted in one go like pasted text, so there is one edit and one box. U+0007 is a control
    // character that XML 1.0 does not allow, even as a character reference.
    f.box->insertPlainText(QStringLiteral("\ntos \x07"));
    QCOMPARE(catcher.count(), 1);
    QCOMPARE(catcher.boxes().first().text,
             QStringLiteral("ntp, Дополнительные параметры: символ U+0007 не может быть "
                            "записан.\nФайл %1 не записан.")
                 .arg(f.path));
    // The refused write leaves the file whole: not even the harmless "tos" from the same line gets
    // into it.
    QCOMPARE(readFile(f.path), delivered);
}

// The page and its fields are widgets, so a full QApplication is needed here.
QTEST_MAIN(TestNtpPage)
#include "tst_ntppage.moc"
