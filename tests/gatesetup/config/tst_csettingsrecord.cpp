/*
 * Compares the text a CSettingsRecord gives with known settings: the full listing of what was
 * read, and the list of changes after edits. Each test copies the two delivered files into a
 * scratch folder through Stores, hands both handlers to a record, and edits the handlers' own
 * maps. The record keeps the values found at its construction as the old side, so whether an edit
 * stands before or after that line decides on which side of the arrow it appears. changes() reads
 * the maps anew when it is called.
 */
#include "config/csettingsrecord.h"
#include "config/cxmlhandler.h"
#include "config/cxmlntphandler.h"
#include "config/settingslines.h"
#include "config/storetestutil.h"

#include <QtTest>

class TestCSettingsRecord : public QObject
{
    Q_OBJECT

private slots:
    void readTextListsEveryValueInFileOrder();
    void changesNameEachChangedValueOldToNew();
    void nothingChangedGivesNoLine();
    void aValueWithLineEndsStaysOnItsLine();
};

namespace
{

// Members are destroyed in reverse order of declaration, so both handlers go before the folder
// object that holds their files. Keep dir first; the constructor also needs its path.
struct Stores {
    pagetest::ScratchDir dir;
    std::unique_ptr<CXmlHandler> ether;
    std::unique_ptr<CXmlNtpHandler> ntp;

    Stores()
    {
        ether = std::make_unique<CXmlHandler>(
            storetest::copyFixture(QStringLiteral("ether_delivered.xml"), dir.path(),
                                   QStringLiteral("ether.xml")));
        ntp = std::make_unique<CXmlNtpHandler>(storetest::copyFixture(
            QStringLiteral("ntp_delivered.xml"), dir.path(), QStringLiteral("ntp.xml")));
    }
    // A reference to the handler's own map, not a copy: an edit through it is what changes() sees
    // later.
    QMultiMap<QString, QString> &bond(int index) { return *ether->getList()->at(index); }
    QMultiMap<QString, QString> &ntpMap()
    {
        // static_cast checks nothing at run time, so what getMap() points to must really be a
        // QMultiMap.
        return *static_cast<QMultiMap<QString, QString> *>(ntp->getMap());
    }
};

} // namespace

void TestCSettingsRecord::readTextListsEveryValueInFileOrder()
{
    Stores stores;
    const CSettingsRecord record(stores.ether.get(), stores.ntp.get());
    const QStringList lines = record.readText().split(QLatin1Char('\n'));
    QVERIFY2(lines.first().startsWith(QStringLiteral("settings read from ")), qPrintable(lines.first()));
    QVERIFY(lines.contains(QStringLiteral("  bond0 ADDRESS: address 192.168.1.10")));
    QVERIFY(lines.contains(QStringLiteral("  bond1 NETMASK: netmask 255.0.0.0")));
    // The additional lines keep the order in which they stand in the file.
    const int mode = lines.indexOf(QStringLiteral("  bond0 APPEND: bond-mode active-backup"));
    const int miimon = lines.indexOf(QStringLiteral("  bond0 APPEND: bond-miimon 100"));
    // indexOf() gives -1 for an absent line and 0 is the heading, so mode > 0 rules out both; the
    // second half wants the two lines next to each other.
    QVERIFY(mode > 0 && miimon == mode + 1);
    QVERIFY(lines.contains(QStringLiteral("  ntp server_ip: server 10.0.0.1 iburst")));
}

void TestCSettingsRecord::changesNameEachChangedValueOldToNew()
{
    Stores stores;
    const CSettingsRecord record(stores.ether.get(), stores.ntp.get());
    SettingsLines::setFirst(stores.bond(0), QStringLiteral("ADDRESS"),
                            QStringLiteral("address 192.168.1.19"));
    // All APPEND lines of an interface count as one value: a single line is shown bare, several in
    // brackets with a bar between them.
    SettingsLines::setAppendLines(stores.bond(1), QStringLiteral("slaves eth2\nmtu 9000"));
    SettingsLines::setFirst(stores.ntpMap(), QStringLiteral("server_ip"),
                            QStringLiteral("server ntp1.example.org iburst"));
    stores.ntpMap().insert(QStringLiteral("server_extra"), QStringLiteral("server 10.0.0.1"));

    // Interfaces come before ntp. server_ip stands ahead of server_extra although it sorts after
    // it, so the list is not in plain key order; a key the record did not hold has a dash as its
    // old value.
    QCOMPARE(record.changes(),
             (QStringList{
                 QStringLiteral("bond0 ADDRESS: address 192.168.1.10 → address 192.168.1.19"),
                 QStringLiteral("bond1 APPEND: slaves eth2 eth3 → [slaves eth2 | mtu 9000]"),
                 QStringLiteral("ntp server_ip: server 10.0.0.1 iburst → "
                                "server ntp1.example.org iburst"),
                 QStringLiteral("ntp server_extra: — → server 10.0.0.1")}));
}

void TestCSettingsRecord::nothingChangedGivesNoLine()
{
    Stores stores;
    const CSettingsRecord record(stores.ether.get(), stores.ntp.get());
    // A value typed away and back is no change.
    SettingsLines::setFirst(stores.bond(0), QStringLiteral("ADDRESS"), QStringLiteral("address 1"));
    SettingsLines::setFirst(stores.bond(0), QStringLiteral("ADDRESS"),
                            QStringLiteral("address 192.168.1.10"));
    QVERIFY(record.changes().isEmpty());
}

void TestCSettingsRecord::aValueWithLineEndsStaysOnItsLine()
{
    Stores stores;
    // As a file may hold it ("&#13;&#10;"): on a line of its own, it would pass for an entry.
    const QString forged = QStringLiteral("\r\n2026-12-16T00:00:00.000Z [1] exit: status 0");
    // Each line-end character becomes a backslash, x and two hex digits: CR gives \x0d and LF
    // \x0a, so splitting at line ends leaves the value in one piece.
    const QString shown = QStringLiteral("\\x0d\\x0a2026-12-16T00:00:00.000Z [1] exit: status 0");
    SettingsLines::setFirst(stores.bond(0), QStringLiteral("ADDRESS"),
                            QStringLiteral("address 192.168.1.10") + forged);
    // Built after the edit, unlike in the tests above, so the value with line ends is the old one.
    const CSettingsRecord record(stores.ether.get(), stores.ntp.get());
    const QStringList lines = record.readText().split(QLatin1Char('\n'));
    QVERIFY2(lines.contains(QStringLiteral("  bond0 ADDRESS: address 192.168.1.10") + shown),
             qPrintable(lines.join(QLatin1Char('\n'))));

    SettingsLines::setFirst(stores.bond(0), QStringLiteral("ADDRESS"),
                            QStringLiteral("address 10.0.0.1\n"));
    // Both sides of the arrow are escaped, a line end at the very end of the value too.
    QCOMPARE(record.changes(), QStringList{QStringLiteral("bond0 ADDRESS: address 192.168.1.10") +
                                           shown + QStringLiteral(" → address 10.0.0.1\\x0a")});
}

QTEST_MAIN(TestCSettingsRecord)
#include "tst_csettingsrecord.moc"
