#include "config/ipv4.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry the value through QVariant, which has to know the enum as a
// metatype.
Q_DECLARE_METATYPE(Ipv4::Form)

namespace
{

// Drops the form and keeps the number, so it is meant for rows that hold whole addresses. A typing
// slip in a row would not be reported here.
quint32 address(const QString &text)
{
    return Ipv4::read(text).address;
}

} // namespace

class TestIpv4 : public QObject
{
    Q_OBJECT

private slots:
    void readsTheTextOfAnAddressField_data();
    void readsTheTextOfAnAddressField();
    void printsDottedDecimal();
    void prefixLengthOfAMask_data();
    void prefixLengthOfAMask();
    void subnetBounds_data();
    void subnetBounds();
    void subnetsOverlap_data();
    void subnetsOverlap();
    void addressClasses_data();
    void addressClasses();
};

void TestIpv4::readsTheTextOfAnAddressField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ipv4::Form>("form");
    QTest::addColumn<quint32>("value"); // when whole

    QTest::newRow("empty") << "" << Ipv4::Form::Empty << 0u;
    QTest::newRow("blanks") << "  " << Ipv4::Form::Empty << 0u;
    // Partial means that more typing can still complete the address. It is kept apart from
    // Invalid, where the text already holds something no further key can mend.
    QTest::newRow("first digit") << "1" << Ipv4::Form::Partial << 0u;
    QTest::newRow("first part and dot") << "10." << Ipv4::Form::Partial << 0u;
    QTest::newRow("two parts") << "10.1" << Ipv4::Form::Partial << 0u;
    QTest::newRow("three parts and dot") << "10.0.0." << Ipv4::Form::Partial << 0u;
    QTest::newRow("whole") << "192.168.1.10" << Ipv4::Form::Whole << 0xC0A8010Au;
    QTest::newRow("whole, blanks around") << " 10.0.0.1 " << Ipv4::Form::Whole << 0x0A000001u;
    QTest::newRow("zeros") << "0.0.0.0" << Ipv4::Form::Whole << 0u;
    QTest::newRow("all ones") << "255.255.255.255" << Ipv4::Form::Whole << 0xFFFFFFFFu;
    QTest::newRow("part over 255") << "192.168.1.256" << Ipv4::Form::Invalid << 0u;
    // Without a dot this is still the first part, and 1000 is over 255, so it is Invalid and not
    // Partial.
    QTest::newRow("four digits") << "1000" << Ipv4::Form::Invalid << 0u;
    // Some parsers take a leading zero as a sign of octal, which would make 010 into 8; here such
    // a part is refused.
    QTest::newRow("leading zero") << "010.0.0.1" << Ipv4::Form::Invalid << 0u;
    QTest::newRow("empty inner part") << "10..1" << Ipv4::Form::Invalid << 0u;
    QTest::newRow("starts with a dot") << ".1" << Ipv4::Form::Invalid << 0u;
    QTest::newRow("fifth part") << "1.2.3.4.5" << Ipv4::Form::Invalid << 0u;
    QTest::newRow("dot after four parts") << "1.2.3.4." << Ipv4::Form::Invalid << 0u;
    QTest::newRow("prefix length") << "10.0.0.1/24" << Ipv4::Form::Invalid << 0u;
    QTest::newRow("sign") << "+1.2.3.4" << Ipv4::Form::Invalid << 0u;
    QTest::newRow("host name") << "ntp.example" << Ipv4::Form::Invalid << 0u;
    // The first character is an Arabic-Indic digit. Unicode counts it as a decimal digit, so a
    // check by QChar::isDigit alone would let it through.
    QTest::newRow("other digits") << QString::fromUtf8("١.2.3.4") << Ipv4::Form::Invalid << 0u;
}

void TestIpv4::readsTheTextOfAnAddressField()
{
    QFETCH(QString, text);
    QFETCH(Ipv4::Form, form);
    QFETCH(quint32, value);
    const Ipv4::Text read = Ipv4::read(text);
    QCOMPARE(read.form, form);
    // The number is compared for whole addresses only; the 0u in the other rows just fills the
    // column.
    if (form == Ipv4::Form::Whole) QCOMPARE(read.address, value);
}

void TestIpv4::printsDottedDecimal()
{
    QCOMPARE(Ipv4::toString(0), QStringLiteral("0.0.0.0"));
    QCOMPARE(Ipv4::toString(0xC0A8010Au), QStringLiteral("192.168.1.10"));
    QCOMPARE(Ipv4::toString(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
}

void TestIpv4::prefixLengthOfAMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("length");
    QTest::newRow("/0") << "0.0.0.0" << 0;
    QTest::newRow("/1") << "128.0.0.0" << 1;
    QTest::newRow("/8") << "255.0.0.0" << 8;
    QTest::newRow("/24") << "255.255.255.0" << 24;
    QTest::newRow("/30") << "255.255.255.252" << 30;
    QTest::newRow("/31") << "255.255.255.254" << 31;
    QTest::newRow("/32") << "255.255.255.255" << 32;
    // -1 marks a mask whose one bits do not form a single run from the top. Here the run breaks at
    // the second byte and starts again at the third.
    QTest::newRow("hole in the middle") << "255.0.255.0" << -1;
    QTest::newRow("ones at the end") << "0.0.0.255" << -1;
    // 254 is 11111110 in binary, so a single zero bit is followed by eight ones, and counting the
    // ones alone would wrongly give 31.
    QTest::newRow("one bit missing") << "255.255.254.255" << -1;
}

void TestIpv4::prefixLengthOfAMask()
{
    QFETCH(QString, mask);
    QFETCH(int, length);
    QCOMPARE(Ipv4::prefixLength(address(mask)), length);
    // Goes back from the length to the mask. The /0 row matters here: shifting a 32-bit value by
    // 32 is undefined in C++, so a mask built by one plain shift would not do.
    if (length >= 0) QCOMPARE(Ipv4::Subnet::of(0, length).mask(), address(mask));
}

void TestIpv4::subnetBounds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("subnet");
    QTest::addColumn<QString>("broadcast");
    QTest::addColumn<bool>("networkAndBroadcast");

    QTest::newRow("/24") << "192.168.1.77" << 24 << "192.168.1.0/24"
                         << "192.168.1.255" << true;
    // A /26 leaves 6 host bits, so blocks are 64 addresses long. 77 falls into the block from 64
    // to 127.
    QTest::newRow("/26") << "192.168.1.77" << 26 << "192.168.1.64/26"
                         << "192.168.1.127" << true;
    QTest::newRow("/30") << "10.0.0.6" << 30 << "10.0.0.4/30"
                         << "10.0.0.7" << true;
    // A /31 holds just two addresses, 6 and 7, and both are usable. broadcast() still returns the
    // upper one, but hasNetworkAndBroadcast() is false.
    QTest::newRow("/31") << "10.0.0.7" << 31 << "10.0.0.6/31"
                         << "10.0.0.7" << false;
    QTest::newRow("/32") << "10.0.0.7" << 32 << "10.0.0.7/32"
                         << "10.0.0.7" << false;
    QTest::newRow("/0") << "10.0.0.7" << 0 << "0.0.0.0/0"
                        << "255.255.255.255" << true;
}

void TestIpv4::subnetBounds()
{
    QFETCH(QString, address);
    QFETCH(int, length);
    QFETCH(QString, subnet);
    QFETCH(QString, broadcast);
    QFETCH(bool, networkAndBroadcast);

    // The leading :: is needed because the fetched column is a local variable also called address,
    // which hides the helper.
    const Ipv4::Subnet s = Ipv4::Subnet::of(::address(address), length);
    QCOMPARE(s.toString(), subnet);
    QCOMPARE(Ipv4::toString(s.broadcast()), broadcast);
    QCOMPARE(s.hasNetworkAndBroadcast(), networkAndBroadcast);
    // The first and the last address belong to it, their neighbours outside do not.
    QVERIFY(s.contains(s.network));
    QVERIFY(s.contains(s.broadcast()));
    if (length > 0) {
        QVERIFY(!s.contains(s.network - 1));
        QVERIFY(!s.contains(s.broadcast() + 1));
    }
}

void TestIpv4::subnetsOverlap_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<int>("aLength");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("bLength");
    QTest::addColumn<bool>("overlap");

    QTest::newRow("same") << "192.168.1.1" << 24 << "192.168.1.2" << 24 << true;
    QTest::newRow("one inside the other") << "10.0.0.1" << 8 << "10.1.2.3" << 16 << true;
    QTest::newRow("the other inside the one") << "10.1.2.3" << 16 << "10.0.0.1" << 8 << true;
    // 129 with /25 covers 128 to 255, the upper half of the /24. In the next row the /25 around 1
    // ends at 127, so the two only touch.
    QTest::newRow("upper half") << "192.168.1.1" << 24 << "192.168.1.129" << 25 << true;
    QTest::newRow("adjacent halves") << "192.168.1.1" << 25 << "192.168.1.129" << 25 << false;
    QTest::newRow("adjacent /24s") << "192.168.1.1" << 24 << "192.168.2.1" << 24 << false;
    QTest::newRow("/32 inside") << "192.168.1.1" << 24 << "192.168.1.9" << 32 << true;
    QTest::newRow("two /32s") << "192.168.1.1" << 32 << "192.168.1.2" << 32 << false;
    QTest::newRow("/0 holds all") << "1.2.3.4" << 0 << "200.0.0.1" << 30 << true;
}

void TestIpv4::subnetsOverlap()
{
    QFETCH(QString, a);
    QFETCH(int, aLength);
    QFETCH(QString, b);
    QFETCH(int, bLength);
    QFETCH(bool, overlap);
    const Ipv4::Subnet first = Ipv4::Subnet::of(address(a), aLength);
    const Ipv4::Subnet second = Ipv4::Subnet::of(address(b), bLength);
    QCOMPARE(first.overlaps(second), overlap);
    // Overlap has to be symmetric, whichever of the two subnets is the larger.
    QCOMPARE(second.overlaps(first), overlap);
}

void TestIpv4::addressClasses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("classes"); // r reserved, l loopback, m multicast, b broadcast

    QTest::newRow("this network, first") << "0.0.0.0"
                                         << "r";
    QTest::newRow("this network, last") << "0.255.255.255"
                                        << "r";
    QTest::newRow("first public") << "1.0.0.0"
                                  << "";
    QTest::newRow("loopback, first") << "127.0.0.0"
                                     << "l";
    QTest::newRow("loopback, last") << "127.255.255.255"
                                    << "l";
    QTest::newRow("before loopback") << "126.255.255.255"
                                     << "";
    QTest::newRow("before multicast") << "223.255.255.255"
                                      << "";
    QTest::newRow("multicast, first") << "224.0.0.0"
                                      << "m";
    QTest::newRow("multicast, last") << "239.255.255.255"
                                     << "m";
    QTest::newRow("reserved, first") << "240.0.0.0"
                                     << "r";
    QTest::newRow("reserved, last") << "255.255.255.254"
                                    << "r";
    // This address lies at the end of the reserved block but is reported as broadcast only, which
    // is why the row before it stops at 254.
    QTest::newRow("limited broadcast") << "255.255.255.255"
                                       << "b";
    QTest::newRow("private") << "192.168.1.1"
                             << "";
}

void TestIpv4::addressClasses()
{
    QFETCH(QString, address);
    QFETCH(QString, classes);
    const quint32 value = ::address(address);
    // All four checks run for each address, so one that falls into two classes gives two letters
    // and fails. The letters are added in a fixed order: r, l, m, b.
    QString found;
    if (Ipv4::isReserved(value)) found += QLatin1Char('r');
    if (Ipv4::isLoopback(value)) found += QLatin1Char('l');
    if (Ipv4::isMulticast(value)) found += QLatin1Char('m');
    if (Ipv4::isLimitedBroadcast(value)) found += QLatin1Char('b');
    QCOMPARE(found, classes);
}

// No widgets and no event loop are involved, so the test runs without an application object.
QTEST_APPLESS_MAIN(TestIpv4)
#include "tst_ipv4.moc"
