/*
 * Drives both interface pages with simulated keystrokes and compares what the widgets show, what
 * the shared store holds and what the XML file contains. A test puts a file into its own scratch
 * directory, opens one store on it and builds both pages over that store, so an edit on one page
 * can be checked for side effects on the other. A key goes from the widget into the map of the
 * page's interface and on to the file within the same event, which is why the tests read the file
 * back right after typing. The maps are found by the position of the IFACE element, 0 for bond0
 * and 1 for bond1.
 */
#include "config/bond0page.h"
#include "config/bond1page.h"
#include "config/cxmlhandler.h"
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

// bond0 with every key and two additional lines; bond1 with its name only, so its fields start
// empty.
const QByteArray twoInterfaces = R"(<ether>
 <IFACE>
  <NAME>iface bond0 inet static</NAME>
  <ADDRESS>address 10.1.0.1</ADDRESS>
  <NETMASK>netmask 255.255.0.0</NETMASK>
  <GATEWAY>gateway 10.1.0.254</GATEWAY>
  <APPEND>y</APPEND>
  <APPEND>x</APPEND>
 </IFACE>
 <IFACE>
  <NAME>iface bond1 inet static</NAME>
 </IFACE>
</ether>
)";

using Map = QMultiMap<QString, QString>;

// The label texts serve twice, as the key by which buddyOf finds a field and as the label column
// of the address rows, so a change of wording on the pages has to be followed here.
QString ipLabel()
{
    return QStringLiteral("&IP-адрес:");
}
QString netmaskLabel()
{
    return QStringLiteral("&Маска сети:");
}
QString gatewayLabel()
{
    return QStringLiteral("&Шлюз:");
}

// Takes a plain QWidget so that one helper serves both page classes. findChild searches all levels
// below the page, so the depth of the box in the layout does not matter, but its object name does.
QTextEdit *box(const QWidget *page)
{
    return page->findChild<QTextEdit *>(QStringLiteral("additionalParametersEdit"));
}

// Both pages over one store of `content`, shown as the operator sees them.
struct Wizard {
    // The order counts: the file must exist before the store opens it, and the store before the
    // pages that take its pointer. Qt keeps a new child widget marked as hidden until its parent
    // is shown, so the isHidden() checks on the note label mean something only after show().
    explicit Wizard(const QString &path, const QByteArray &content)
    {
        pagetest::writeFile(path, content);
        store = std::make_unique<CXmlHandler>(path);
        bond0 = std::make_unique<Bond0Page>(store.get());
        bond1 = std::make_unique<Bond1Page>(store.get());
        bond0->show();
        bond1->show();
    }
    // Gives the live map, not a copy, so a read after a keystroke sees the edit. The index must be
    // that of an interface the content holds, since at() does not accept one beyond the list.
    Map &map(int i) { return *store->getList()->at(i); }

    // Stays the first member: members are destroyed in reverse order, so the pages go before the
    // store whose pointer they were given.
    std::unique_ptr<CXmlHandler> store;
    std::unique_ptr<Bond0Page> bond0;
    std::unique_ptr<Bond1Page> bond1;
};

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and its namesake then runs once for each row. No test leaves anything for the next, since
// each builds its own directory, store and pages.
class TestBondPage : public QObject
{
    Q_OBJECT

private slots:
    void showsTheStoredLinesWithoutKeywords();
    void typingAnAddressRewritesTheFileAtEachKeystroke();
    void addressFieldsAdmitOnlyIpv4_data();
    void addressFieldsAdmitOnlyIpv4();
    void clearingAFieldRemovesItsLine();
    void linesAreReadByWord_data();
    void linesAreReadByWord();
    void anEditReplacesTheFirstOfTwoEntries();
    void additionalLinesBecomeAppendEntriesInOrder_data();
    void additionalLinesBecomeAppendEntriesInOrder();
    void additionalLinesKeepTheirOrderOverSessions();
    void linesThatLookLikeMarkupStayPlainText();
    void aPastedControlCharacterIsNotWritten();
    void showsTheFindingsOfItsInterface();
    void aPageWithoutItsInterfaceIsReadOnly_data();
    void aPageWithoutItsInterfaceIsReadOnly();
};

void TestBondPage::showsTheStoredLinesWithoutKeywords()
{
    pagetest::ScratchDir dir;
    Wizard w(dir.file(QStringLiteral("ether.xml")), twoInterfaces);

    QCOMPARE(buddyOf<QLineEdit>(w.bond0.get(), ipLabel())->text(), QStringLiteral("10.1.0.1"));
    QCOMPARE(buddyOf<QLineEdit>(w.bond0.get(), netmaskLabel())->text(),
             QStringLiteral("255.255.0.0"));
    QCOMPARE(buddyOf<QLineEdit>(w.bond0.get(), gatewayLabel())->text(),
             QStringLiteral("10.1.0.254"));
    // The file has y before x, so sorting the lines or turning them around would show here as x
    // first.
    QCOMPARE(box(w.bond0.get())->toPlainText(), QStringLiteral("y\nx"));
    // A line break after the last entry would not be seen as a line of text, but would make a
    // third block.
    QCOMPARE(box(w.bond0.get())->document()->blockCount(), 2);
    QVERIFY(buddyOf<QLineEdit>(w.bond1.get(), ipLabel())->text().isEmpty());
    QVERIFY(box(w.bond1.get())->toPlainText().isEmpty());

    QCOMPARE(
        w.bond0->subTitle(),
        QStringLiteral("<b><font size =\"+2\">Настройка сетевого интерфейса bond0</font></b>"));
    QCOMPARE(
        w.bond1->subTitle(),
        QStringLiteral("<b><font size =\"+2\">Настройка сетевого интерфейса bond1</font></b>"));
    QVERIFY(w.bond0->title().isEmpty());
    QVERIFY(w.bond0->findChild<QLabel *>(QStringLiteral("noSettingsLabel"))->isHidden());
    // An interface that has only its name is still editable: empty fields alone do not make a page
    // read-only.
    QVERIFY(!box(w.bond1.get())->isReadOnly());
    QCOMPARE(w.bond0->nextId(), 3);
    QCOMPARE(w.bond1->nextId(), 4);

    // Showing the stored values is not an edit: the file is as it was.
    QCOMPARE(readFile(dir.file(QStringLiteral("ether.xml"))), twoInterfaces);
}

// Also covers the first edit of an interface without an ADDRESS line: the entry has to be created
// at the first key and replaced at the following ones.
void TestBondPage::typingAnAddressRewritesTheFileAtEachKeystroke()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    Wizard w(path, twoInterfaces);
    // A copy by value, so it keeps the state before typing while the store's own map may change.
    const Map bond0Before = w.map(0);
    auto *edit = buddyOf<QLineEdit>(w.bond1.get(), ipLabel());
    QVERIFY(edit);

    const QString address = QStringLiteral("10.0.0.5");
    // The first pass expects "address 1", the third "address 10.", so half-typed values are
    // written as well. The closing tag in the expected text makes the match exact: "address 10"
    // cannot pass for "address 1".
    for (int i = 0; i < address.size(); ++i) {
        QTest::keyClick(edit, address.at(i).toLatin1());
        const QByteArray line = "<ADDRESS>address " + address.left(i + 1).toLatin1() + "</ADDRESS>";
        QVERIFY2(readFile(path).contains(line), line.constData());
    }
    // values() returns every entry of the key, so this also proves that eight keystrokes left one
    // ADDRESS entry and not eight.
    QCOMPARE(w.map(1).values(QStringLiteral("ADDRESS")), {QStringLiteral("address 10.0.0.5")});
    QCOMPARE(w.map(1).value(QStringLiteral("NAME")), QStringLiteral("iface bond1 inet static"));
    QCOMPARE(w.map(0), bond0Before);
}

// A key that does not fit is dropped and the keys after it are still taken, so "shown" is the
// typed text without the refused characters.
void TestBondPage::addressFieldsAdmitOnlyIpv4_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("bond0 address") << 0 << ipLabel() << "192.168.10.20"
                                   << "192.168.10.20";
    QTest::newRow("bond0 netmask") << 0 << netmaskLabel() << "255.255.255.0"
                                   << "255.255.255.0";
    QTest::newRow("bond1 gateway") << 1 << gatewayLabel() << "10.0.0.254"
                                   << "10.0.0.254";
    // "25" can take no 6, since 256 is over the limit. The dot and the 1 that follow are accepted,
    // which gives "25.1".
    QTest::newRow("part over 255") << 1 << ipLabel() << "256.1"
                                   << "25.1";
    // The fourth dot is refused, so the 5 lands behind the 4 and the last part becomes 45.
    QTest::newRow("fifth part") << 0 << gatewayLabel() << "1.2.3.4.5"
                                << "1.2.3.45";
    QTest::newRow("letters and @") << 1 << netmaskLabel() << "a@b10"
                                   << "10";
    QTest::newRow("empty part") << 0 << ipLabel() << "10..1"
                                << "10.1";
    // After a leading 0 only a dot can follow: the 1 is dropped and "0.2" remains.
    QTest::newRow("leading zero") << 1 << ipLabel() << "01.2"
                                  << "0.2";
    QTest::newRow("blank") << 1 << gatewayLabel() << " 1"
                           << "1";
}

void TestBondPage::addressFieldsAdmitOnlyIpv4()
{
    QFETCH(int, page);
    QFETCH(QString, label);
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    pagetest::ScratchDir dir;
    Wizard w(dir.file(QStringLiteral("ether.xml")), twoInterfaces);
    // The cast gives both branches one type. Pointers to two different page classes do not convert
    // to each other, so the conditional would not compile without it.
    QWidget *bond = page == 0 ? static_cast<QWidget *>(w.bond0.get()) : w.bond1.get();
    auto *edit = buddyOf<QLineEdit>(bond, label);
    QVERIFY(edit);
    // The bond0 fields start with a stored value, and the typed keys would otherwise be judged
    // together with it.
    pagetest::retype(edit, QString());
    // Sent key by key, so each character is accepted or refused against the text before it, as for
    // an operator.
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
}

void TestBondPage::clearingAFieldRemovesItsLine()
{
    // A bare "netmask" would make the node's tools refuse the whole interfaces file.
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    Wizard w(path, twoInterfaces);
    auto *netmask = buddyOf<QLineEdit>(w.bond0.get(), netmaskLabel());
    pagetest::retype(netmask, QString());
    // An empty list means that the entry itself is gone. An entry with the keyword and no value
    // would appear here as an element.
    QCOMPARE(w.map(0).values(QStringLiteral("NETMASK")), QStringList());
    // Searches the whole file, which works because bond1 has no NETMASK line in this content.
    QVERIFY(!readFile(path).contains("NETMASK>netmask"));
    // The field has no line behind it now, so the first key has to create one with its keyword,
    // and the second has to replace it, leaving "netmask 24" alone.
    QTest::keyClicks(netmask, QStringLiteral("24"));
    QCOMPARE(w.map(0).values(QStringLiteral("NETMASK")), {QStringLiteral("netmask 24")});
}

void TestBondPage::linesAreReadByWord_data()
{
    // The ADDRESS line as the file has it; what the field shows; the note of a line shown whole
    // and left alone; the line after typing 10.9.9.9 in place of it.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("after");
    QTest::newRow("plain") << "address 10.0.0.1"
                           << "10.0.0.1" << QString() << "address 10.9.9.9";
    // The separators belong to the line and not to the value: the two blanks and the closing tab
    // survive the edit, and only the word between them is exchanged.
    QTest::newRow("two blanks, a tab at the end")
        << "address  10.0.0.1\t"
        << "10.0.0.1" << QString() << "address  10.9.9.9\t";
    // The prefix length is part of the value word, so typing over the field removes "/24" along
    // with the address.
    QTest::newRow("with its prefix length") << "address 192.168.2.1/24"
                                            << "192.168.2.1/24" << QString() << "address 10.9.9.9";
    // Without a value the field is empty but editable, and the first key adds the missing blank
    // after the keyword.
    QTest::newRow("keyword alone") << "address"
                                   << "" << QString() << "address 10.9.9.9";
    // Where a note is expected, "after" equals "line": the field is read-only and the keys must
    // not reach the store.
    QTest::newRow("no keyword")
        << "192.168.1.1"
        << "192.168.1.1"
        << "IP-адрес: строка «192.168.1.1» не начинается со слова address. Поле доступно только "
           "для чтения."
        << "192.168.1.1";
    // With two values there is no single word the field could stand for, so the full line is
    // shown, keyword included.
    QTest::newRow("two addresses")
        << "address 10.0.0.1 10.0.0.2"
        << "address 10.0.0.1 10.0.0.2"
        << "IP-адрес: в строке «address 10.0.0.1 10.0.0.2» после слова address больше одного "
           "значения. Поле доступно только для чтения."
        << "address 10.0.0.1 10.0.0.2";
}

void TestBondPage::linesAreReadByWord()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QFETCH(QString, note);
    QFETCH(QString, after);
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    // The only IFACE has no NAME, yet bond0's page takes it: the page goes by the element's
    // position and not by the name in it.
    Wizard w(path, "<ether><IFACE><ADDRESS>" + line.toUtf8() +
                       "</ADDRESS><NETMASK>netmask 24</NETMASK></IFACE></ether>");
    auto *edit = buddyOf<QLineEdit>(w.bond0.get(), ipLabel());
    QCOMPARE(edit->text(), shown);
    // A line with a note is shown whole and left alone.
    QCOMPARE(edit->isReadOnly(), !note.isEmpty());
    // One label carries both kinds of text, the note on a line that cannot be edited and the one
    // on a missing interface. It has to stay hidden when there is neither.
    auto *label = w.bond0->findChild<QLabel *>(QStringLiteral("noSettingsLabel"));
    QCOMPARE(label->isHidden(), note.isEmpty());
    if (!note.isEmpty()) QCOMPARE(label->text(), note);
    // Only the value word is the field's: the mask's line, shown as "24", is not touched.
    QCOMPARE(buddyOf<QLineEdit>(w.bond0.get(), netmaskLabel())->text(), QStringLiteral("24"));
    // With everything selected the first key replaces the old value. In a read-only field the
    // selection works but the keys are ignored, so the same steps serve all rows.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("10.9.9.9"));
    QCOMPARE(w.map(0).values(QStringLiteral("ADDRESS")), QStringList{after});
    QCOMPARE(w.map(0).values(QStringLiteral("NETMASK")), {QStringLiteral("netmask 24")});
}

// A key may occur twice in one interface. The page shows and edits the first entry and has to
// leave the other as it is.
void TestBondPage::anEditReplacesTheFirstOfTwoEntries()
{
    pagetest::ScratchDir dir;
    // The later element of the file is the first entry of the map.
    Wizard w(dir.file(QStringLiteral("ether.xml")), R"(<ether><IFACE>
<ADDRESS>address 10.0.0.1</ADDRESS><ADDRESS>address 10.0.0.2</ADDRESS>
</IFACE></ether>)");
    auto *edit = buddyOf<QLineEdit>(w.bond0.get(), ipLabel());
    QCOMPARE(edit->text(), QStringLiteral("10.0.0.2"));

    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, '9');
    QCOMPARE(w.map(0).values(QStringLiteral("ADDRESS")),
             (QStringList{QStringLiteral("address 10.0.0.9"), QStringLiteral("address 10.0.0.1")}));
}

void TestBondPage::additionalLinesBecomeAppendEntriesInOrder_data()
{
    // Keys typed into the emptied box; "\n" stands for the Return key.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("three lines") << "a\nb\nc" << lines("a|b|c");
    // The final Return opens an empty second line, and that line is kept as an entry of its own
    // after "a".
    QTest::newRow("ends with a line break") << "a\n" << lines("a|");
    QTest::newRow("emptied") << "" << lines("");
}

void TestBondPage::additionalLinesBecomeAppendEntriesInOrder()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, entries);

    pagetest::ScratchDir dir;
    Wizard w(dir.file(QStringLiteral("ether.xml")), twoInterfaces);
    // Replaces the stored y and x, so an entry left over from the file would show up in the
    // comparison.
    pagetest::retype(box(w.bond0.get()), typed);

    QCOMPARE(w.map(0).values(QStringLiteral("APPEND")), entries);
    QCOMPARE(w.map(0).value(QStringLiteral("ADDRESS")), QStringLiteral("address 10.1.0.1"));
    QCOMPARE(w.map(0).value(QStringLiteral("GATEWAY")), QStringLiteral("gateway 10.1.0.254"));
    // Both interfaces use the key APPEND, so an edit that went to the wrong map would be found
    // here.
    QVERIFY(w.map(1).values(QStringLiteral("APPEND")).isEmpty());
}

// Two hazards meet in these lines: a text box that takes tags for formatting, and characters that
// XML needs escaped. The text must pass through both unchanged.
void TestBondPage::linesThatLookLikeMarkupStayPlainText()
{
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    Wizard w(path, R"(<ether><IFACE>
<ADDRESS>address 10.0.0.1</ADDRESS>
<APPEND>up echo "&lt;b&gt;on&lt;/b&gt;" &amp;&amp; true</APPEND>
<APPEND>pre-up ip link set &lt;dev&gt; up # основной</APPEND>
</IFACE></ether>)");
    // The same lines with the XML escapes resolved, as the box and the map should hold them.
    const QStringList lines{QStringLiteral("up echo \"<b>on</b>\" && true"),
                            QStringLiteral("pre-up ip link set <dev> up # основной")};
    // Had the box read the text as rich text, the b tags would have turned into bold type and be
    // missing from the plain text.
    QCOMPARE(box(w.bond0.get())->toPlainText(), lines.join(QLatin1Char('\n')));

    // An edit elsewhere writes the lines back as they were...
    QTest::keyClick(buddyOf<QLineEdit>(w.bond0.get(), ipLabel()), '0');
    // Only the opening bracket comes back escaped. The file had &gt; and now has a bare closing
    // bracket, which XML reads as the same text.
    QVERIFY(readFile(path).contains("<APPEND>pre-up ip link set &lt;dev> up # основной</APPEND>"));
    // ...and so does a keystroke in the box itself.
    QTextEdit *edit = box(w.bond0.get());
    // Needed because the cursor of a freshly filled box is at the start, where Return would push
    // the first line down instead of adding a new one.
    edit->moveCursor(QTextCursor::End);
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("mtu 9000"));
    QCOMPARE(w.map(0).values(QStringLiteral("APPEND")),
             (QStringList{lines.at(0), lines.at(1), QStringLiteral("mtu 9000")}));
}

void TestBondPage::aPastedControlCharacterIsNotWritten()
{
    // Text copied from a coloured terminal brings its escapes along; XML cannot carry them.
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    Wizard w(path, twoInterfaces);
    // Has to be in place before the edit that raises the message box, as a modal box would
    // otherwise wait for someone to close it.
    ModalCatcher catcher;
    QTextEdit *edit = box(w.bond0.get());
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("\nup ip link set bond0 \x1b[1mup\x1b[0m"));
    // Four more edits while the escape is still in the text. Together with the insertion they may
    // raise one box only, or the operator would get one per key.
    QTest::keyClicks(edit, QStringLiteral(" # x"));
    QCOMPARE(catcher.count(), 1);
    // The box names the field and the character, so the operator knows what to take out.
    QCOMPARE(catcher.boxes().first().text,
             QStringLiteral("bond0, Дополнительные параметры: символ U+001B не может быть "
                            "записан.\nФайл %1 не записан.")
                 .arg(path));
    // The refused edit leaves the file byte for byte as it was, not cut off and not partly
    // written.
    QCOMPARE(readFile(path), twoInterfaces);

    // Once the character is gone, the next edit is written again without reopening the page, and
    // no further box appears.
    pagetest::retype(edit, QStringLiteral("up ip link set bond0 up"));
    QVERIFY(readFile(path).contains("<APPEND>up ip link set bond0 up</APPEND>"));
    QCOMPARE(catcher.count(), 1);
}

void TestBondPage::additionalLinesKeepTheirOrderOverSessions()
{
    // "up" commands run in the order they stand: no session may turn them around, whichever
    // field the operator edits.
    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    // Contains the indents and line ends between the two elements, so it matches only if they are
    // neighbours in this order.
    const QByteArray fileOrder = "  <APPEND>y</APPEND>\n  <APPEND>x</APPEND>\n";
    {
        // The braces end the first session: its pages and store are destroyed before the next ones
        // read the file.
        Wizard w(path, twoInterfaces);
        QTest::keyClick(buddyOf<QLineEdit>(w.bond0.get(), ipLabel()), Qt::Key_Backspace);
        QVERIFY2(readFile(path).contains(fileOrder), readFile(path).constData());
        pagetest::retype(box(w.bond1.get()), QStringLiteral("up a\nup b\nup c"));
    }
    // A reversal at every load would cancel itself out after two sessions, so the order is checked
    // within each of them.
    for (int session = 0; session < 2; ++session) {
        // The content is read into the argument before the constructor writes it back to the same
        // path, so each session starts from what the previous one left.
        Wizard w(path, readFile(path));
        QCOMPARE(box(w.bond0.get())->toPlainText(), QStringLiteral("y\nx"));
        QCOMPARE(box(w.bond1.get())->toPlainText(), QStringLiteral("up a\nup b\nup c"));
        QTest::keyClick(buddyOf<QLineEdit>(w.bond1.get(), netmaskLabel()), '0');
        QVERIFY(readFile(path).contains(fileOrder));
        QVERIFY(readFile(path).contains("  <APPEND>up a</APPEND>\n  <APPEND>up b</APPEND>\n"
                                        "  <APPEND>up c</APPEND>\n"));
    }
}

void TestBondPage::showsTheFindingsOfItsInterface()
{
    using Field = CNetworkCheck::Field;
    pagetest::ScratchDir dir;
    Wizard w(dir.file(QStringLiteral("ether.xml")), twoInterfaces);
    // An empty string stands for a field without a mark, so one comparison covers both the
    // presence of a mark and its text.
    const auto mark = [](const QWidget *page, const QString &label) {
        const QAction *action = pagetest::findingMark(buddyOf<QLineEdit>(page, label));
        return action ? action->toolTip() : QString();
    };

    // What the check reads: the fields as they stand, the interface by its position.
    QSignalSpy edited(w.bond1.get(), &BondPage::addressesEdited);
    QTest::keyClicks(buddyOf<QLineEdit>(w.bond1.get(), ipLabel()), QStringLiteral("10.0.0.5"));
    QCOMPARE(edited.count(), 8);
    QTest::keyClicks(box(w.bond1.get()), QStringLiteral("mtu 9000"));
    // The additional lines are no input of the check, so typing there must not announce a change
    // of the addresses.
    QCOMPARE(edited.count(), 8);
    CNetworkCheck::Settings settings;
    // bond1 is asked first, into empty settings. Each page fills the place of its own interface,
    // so bond0 must still end up at index 0.
    w.bond1->networkValues(settings);
    w.bond0->networkValues(settings);
    QCOMPARE(settings.interfaces.size(), 2);
    QCOMPARE(settings.interfaces.at(0).name, QStringLiteral("bond0"));
    QCOMPARE(settings.interfaces.at(0).netmask, QStringLiteral("255.255.0.0"));
    QCOMPARE(settings.interfaces.at(1).name, QStringLiteral("bond1"));
    QCOMPARE(settings.interfaces.at(1).address, QStringLiteral("10.0.0.5"));
    QVERIFY(settings.interfaces.at(1).gateway.isEmpty());
    QVERIFY(settings.interfaces.at(1).inUse);

    // Each page shows the lines of its own fields, in the check's order, and marks the fields.
    const QString gateway0 = QStringLiteral("bond0: шлюз");
    const QString netmask1 = QStringLiteral("bond1: маска сети");
    const QString both = QStringLiteral("bond0 и bond1: адреса");
    // The third finding names a field on each interface and so belongs on both pages. The last one
    // names the time server and may appear on neither.
    const QVector<CNetworkCheck::Finding> findings{
        {gateway0, {{0, Field::Gateway}}},
        {netmask1, {{1, Field::Netmask}}},
        {both, {{0, Field::Address}, {1, Field::Address}}},
        {QStringLiteral("ntp: сервер"), {CNetworkCheck::timeServerPlace}}};
    w.bond0->showFindings(findings);
    w.bond1->showFindings(findings);
    QCOMPARE(pagetest::findingsShown(w.bond0.get()), (QStringList{gateway0, both}));
    QCOMPARE(pagetest::findingsShown(w.bond1.get()), (QStringList{netmask1, both}));
    QCOMPARE(mark(w.bond0.get(), gatewayLabel()), gateway0);
    QCOMPARE(mark(w.bond0.get(), ipLabel()), both);
    // Both findings on bond0's page concern other fields, so the netmask stays unmarked.
    QCOMPARE(mark(w.bond0.get(), netmaskLabel()), QString());
    QCOMPARE(mark(w.bond1.get(), netmaskLabel()), netmask1);
    QCOMPARE(mark(w.bond1.get(), gatewayLabel()), QString());

    // Gone once the check finds nothing.
    w.bond0->showFindings({});
    QVERIFY(pagetest::findingsShown(w.bond0.get()).isEmpty());
    for (const QString &label : {ipLabel(), netmaskLabel(), gatewayLabel()})
        QCOMPARE(mark(w.bond0.get(), label), QString());
}

void TestBondPage::aPageWithoutItsInterfaceIsReadOnly_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<bool>("bond0Has");
    QTest::addColumn<int>("boxes");

    QTest::newRow("one interface") << QByteArray("<ether><IFACE><ADDRESS>address 10.0.0.1</ADDRESS>"
                                                 "</IFACE></ether>\n")
                                   << true << 0;
    QTest::newRow("no interface") << QByteArray("<ether/>\n") << false << 0;
    // A null array, unlike an empty one, tells the test to create no file.
    QTest::newRow("no file") << QByteArray() << false << 1;
}

void TestBondPage::aPageWithoutItsInterfaceIsReadOnly()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, bond0Has);
    QFETCH(int, boxes);

    pagetest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ether.xml"));
    // The Wizard helper is not used here, because it writes the file in every case.
    if (!content.isNull()) QVERIFY(pagetest::writeFile(path, content));
    ModalCatcher catcher;
    CXmlHandler store(path);
    Bond0Page bond0(&store);
    Bond1Page bond1(&store);
    bond0.show();
    bond1.show();
    // Both pages stand on one store, and a missing file is reported once, not once per page.
    QCOMPARE(catcher.count(), boxes);

    // The check leaves alone what the file does not hold.
    CNetworkCheck::Settings settings;
    bond0.networkValues(settings);
    bond1.networkValues(settings);
    // The missing interface still gets its entry in the settings, so the index of the other stays
    // right. inUse being false tells the check to skip it.
    QCOMPARE(settings.interfaces.at(0).inUse, bond0Has);
    QVERIFY(!settings.interfaces.at(1).inUse);

    // bond1 is without an interface in every row, bond0 in those where bond0Has is false.
    QList<QWidget *> pages{&bond1};
    if (!bond0Has) pages.prepend(&bond0);
    // Keeps the loop from detaching the list, which a range-for over a non-const Qt container may
    // do.
    for (QWidget *page : qAsConst(pages)) {
        const auto *note = page->findChild<QLabel *>(QStringLiteral("noSettingsLabel"));
        QVERIFY(note->isVisible());
        // A file that was not read is said to be refused, not to hold no settings.
        QCOMPARE(note->text(),
                 boxes ? QStringLiteral("Файл %1 не принят: файла нет. Поля доступны только для "
                                        "чтения.")
                             .arg(path)
                       : QStringLiteral("В файле %1 нет настроек интерфейса %2. Поля доступны "
                                        "только для чтения.")
                             .arg(path, QLatin1String(page == &bond0 ? "bond0" : "bond1")));
        for (const QString &label : {ipLabel(), netmaskLabel(), gatewayLabel()}) {
            auto *edit = buddyOf<QLineEdit>(page, label);
            QVERIFY(edit->isReadOnly());
            // The flag alone would not prove it: keys are sent as well, and neither the field nor,
            // further down, the file may change.
            QTest::keyClicks(edit, QStringLiteral("10.0.0.7"));
            QVERIFY(edit->text().isEmpty());
        }
        QVERIFY(box(page)->isReadOnly());
        QTest::keyClicks(box(page), QStringLiteral("mtu"));
        QVERIFY(box(page)->toPlainText().isEmpty());
    }
    QCOMPARE(readFile(path), content);
    // A null and an empty QByteArray compare equal, so the comparison before this cannot tell a
    // missing file from an empty one that was created on the way.
    QCOMPARE(QFile::exists(path), !content.isNull());
    QCOMPARE(catcher.count(), boxes);

    if (bond0Has) {
        QVERIFY(bond0.findChild<QLabel *>(QStringLiteral("noSettingsLabel"))->isHidden());
        QTest::keyClick(buddyOf<QLineEdit>(&bond0, ipLabel()), '0');
        QCOMPARE(store.getList()->at(0)->value(QStringLiteral("ADDRESS")),
                 QStringLiteral("address 10.0.0.10"));
    }
}

// Widgets need an application object, which this macro creates. The moc include has to follow
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestBondPage)
#include "tst_bondpage.moc"
