/*
 * Feeds CNetworkCheck::check() with settings written as short strings and compares the texts of
 * the findings, the fields they point to and their order. The helpers turn two
 * "address|netmask|gateway" strings and a time server into the settings, so that a table row
 * describes a whole configuration. The stage decides how strict the check is: Typing passes over
 * values that are empty or unfinished, Finish reports them. The expected lists are compared in
 * full, so a row fails on a surplus finding as well as on a missing one. No page, store or file
 * takes part.
 */
#include "config/cnetworkcheck.h"

#include <QtTest>

using Check = CNetworkCheck;
using Field = CNetworkCheck::Field;
using Place = CNetworkCheck::Place;
using Stage = CNetworkCheck::Stage;

// Needed for addColumn and QFETCH to carry these types in the test tables. The macro has to stand
// at global scope, so it cannot move into the unnamed namespace below.
Q_DECLARE_METATYPE(CNetworkCheck::Stage)
Q_DECLARE_METATYPE(QVector<CNetworkCheck::Place>)

namespace
{

// The delivered settings: no finding.
const char bond0[] = "192.168.1.1|255.255.255.0|192.168.1.254";
// The last part is empty on purpose: bond0 has the only gateway, and a second one would be a
// finding in itself.
const char bond1[] = "192.168.2.1|255.255.255.0|";
const char server[] = "192.168.1.100";
// A time server that bond1's subnet reaches, for a bond0 without a gateway.
const char serverOfBond1[] = "192.168.2.100";

// "address|netmask|gateway" of one interface; "-" for one its page cannot edit.
Check::Interface interface(const QString &name, const QString &fields)
{
    // Everything stays empty and only the name is given. The false at the end, not the empty
    // fields, is what makes the check skip the interface.
    if (fields == QLatin1String("-")) return {name, {}, {}, {}, false};
    // split() keeps empty parts, so "||" gives three empty values, and value() returns an empty
    // string where a part is missing. Blanks are not trimmed here, so they reach the check as they
    // are.
    const QStringList parts = fields.split(QLatin1Char('|'));
    return {name, parts.value(0), parts.value(1), parts.value(2), true};
}

// The time server "-" for a page that cannot edit it.
Check::Settings settings(const QString &first, const QString &second, const QString &timeServer)
{
    Check::Settings s;
    // The positions matter: index 0 is bond0 and index 1 is bond1, and the findings refer to the
    // interfaces by these numbers.
    s.interfaces = {interface(QStringLiteral("bond0"), first),
                    interface(QStringLiteral("bond1"), second)};
    // "-" and "" differ: the first takes the time server out of the check, the second is a server
    // in use with nothing entered, which is reported at the finish.
    s.timeServerInUse = timeServer != QLatin1String("-");
    if (s.timeServerInUse) s.timeServer = timeServer;
    return s;
}

// Leaves out the places, so the long table compares plain string lists. The order of the findings
// is kept and is part of the comparison.
QStringList texts(const QVector<Check::Finding> &findings)
{
    QStringList list;
    for (const Check::Finding &finding : findings)
        list.append(finding.text);
    return list;
}

} // namespace

// Texts, places and order have their own tests, so the table of texts does not have to repeat the
// fields for every row.
class TestCNetworkCheck : public QObject
{
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void findingsNameTheirFields_data();
    void findingsNameTheirFields();
    void findingsComeInPageOrder();
};

// A row usually changes one thing against the delivered settings and keeps the rest free of
// findings. With a bond0 that has no gateway, a row at the finish needs a server in some subnet,
// or an unreachable server would be reported too.
void TestCNetworkCheck::findings_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("timeServer");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QStringList>("expected");

    const Stage typing = Stage::Typing;
    const Stage finish = Stage::Finish;
    // The column holds a QStringList, and a row accepts only values of the column's type, so the
    // empty list needs its type as well.
    const auto none = QStringList();
    const auto one = [](const char *text) { return QStringList{QString::fromUtf8(text)}; };
    const auto two = [](const char *a, const char *b) {
        return QStringList{QString::fromUtf8(a), QString::fromUtf8(b)};
    };

    // What is delivered, and what the edges of the rules let pass.
    QTest::newRow("delivered, typing") << bond0 << bond1 << server << typing << none;
    QTest::newRow("delivered, finish") << bond0 << bond1 << server << finish << none;
    QTest::newRow("/30, first and last host")
        << "10.0.0.5|255.255.255.252|10.0.0.6" << bond1 << server << finish << none;
    // A /31 has two addresses and no room for a network or broadcast address, so the host rules
    // must not apply to .0 and .1.
    QTest::newRow("/31, both addresses are hosts")
        << "10.0.0.0|255.255.255.254|10.0.0.1" << bond1 << server << finish << none;
    // A /32 holds nothing but the interface itself, so the time server has to be in bond1's subnet
    // to be reached.
    QTest::newRow("/32 without gateway")
        << "10.0.0.5|255.255.255.255|" << bond1 << serverOfBond1 << finish << none;
    QTest::newRow("gateway on the first host")
        << "10.0.0.5|255.255.255.0|10.0.0.1" << bond1 << server << finish << none;
    QTest::newRow("gateway on the last host")
        << "10.0.0.5|255.255.255.0|10.0.0.254" << bond1 << server << finish << none;
    // The first subnet ends at .127 and the second starts at .128: touching is not overlapping.
    // The gateway .126 is the last host of the first one.
    QTest::newRow("adjacent subnets")
        << "192.168.1.1|255.255.255.128|192.168.1.126"
        << "192.168.1.129|255.255.255.128|" << server << finish << none;
    // The helpers pass the blanks on, so it is the check that has to trim all the values.
    QTest::newRow("blanks around loaded values") << " 192.168.1.1 | 255.255.255.0|192.168.1.254 "
                                                 << bond1 << " 192.168.1.100 " << finish << none;
    // A host name cannot be judged without resolving it, so it passes.
    QTest::newRow("time server by name") << bond0 << bond1 << "ntp1.example.org" << finish << none;
    // One finding and not two: while the address is missing, the empty mask is not reported beside
    // it.
    QTest::newRow("interface not set up")
        << bond0 << "||" << server << finish << one("bond1: IP-адрес не указан");
    QTest::newRow("interface not set up, typing") << bond0 << "||" << server << typing << none;
    // bond0 goes without a gateway here, so that bond1's does not add the finding about two of
    // them.
    QTest::newRow("gateway without an address")
        << "192.168.1.1|255.255.255.0|"
        << "||192.168.2.254" << server << finish << one("bond1: IP-адрес не указан");
    // Forms the node's interface tools take.
    QTest::newRow("mask as a prefix length")
        << "192.168.1.1|24|192.168.1.254" << bond1 << server << finish << none;
    // The prefix length in the address takes the place of the mask. The empty mask field is then
    // no finding, even at the finish.
    QTest::newRow("address with its prefix length, no mask")
        << "192.168.1.1/24||192.168.1.254" << bond1 << server << finish << none;
    // No further key can turn /33 into a valid length, so it is reported while typing.
    QTest::newRow("prefix length beyond 32")
        << "192.168.1.1/33||" << bond1 << server << typing
        << one("bond0: IP-адрес 192.168.1.1/33 не является адресом IPv4");
    QTest::newRow("mask as a prefix length, typing: the start of a mask")
        << "192.168.1.1|2|192.168.1.254" << bond1 << server << typing << none;
    // The text shows the length 0 in dotted form, so both spellings of a mask give the same
    // message.
    QTest::newRow("prefix length as a mask is still judged")
        << "192.168.1.1|0|" << bond1 << serverOfBond1 << finish
        << one("bond0: маска сети 0.0.0.0 охватывает все адреса");
    QTest::newRow("static link-local address")
        << "169.254.10.1|255.255.0.0|" << bond1 << server << typing
        << one("bond0: IP-адрес 169.254.10.1 — адрес канала 169.254.0.0/16, его не назначают "
               "вручную");
    // At the finish empty values would be reported, so the empty result shows that interfaces and
    // server are really skipped.
    QTest::newRow("pages that cannot edit are not looked at") << bond0 << "-"
                                                              << "-" << finish << none;

    // The mask.
    QTest::newRow("mask not contiguous")
        << "192.168.1.1|255.0.255.0|192.168.1.254" << bond1 << server << typing
        << one("bond0: маска сети 255.0.255.0 не является непрерывной");
    // This mask would put every address into bond0's subnet, bond1's included, but only the mask
    // is reported and no overlap follows from it.
    QTest::newRow("mask /0") << "192.168.1.1|0.0.0.0|192.168.1.254" << bond1 << server << typing
                             << one("bond0: маска сети 0.0.0.0 охватывает все адреса");

    // The address.
    QTest::newRow("network address")
        << "192.168.1.0|255.255.255.0|192.168.1.254" << bond1 << server << typing
        << one("bond0: IP-адрес 192.168.1.0 — адрес подсети 192.168.1.0/24");
    // All host bits are set. The gateway in the row is valid, so the finding can only come from
    // the address.
    QTest::newRow("broadcast address")
        << "192.168.1.255|255.255.255.0|192.168.1.254" << bond1 << server << typing
        << one("bond0: IP-адрес 192.168.1.255 — широковещательный адрес подсети 192.168.1.0/24");
    // The mask ends in 252, and 4 & 252 is 4, so no host bits remain. In a /24 the same address
    // would be an ordinary host.
    QTest::newRow("/30 network address")
        << "10.0.0.4|255.255.255.252|" << bond1 << server << typing
        << one("bond0: IP-адрес 10.0.0.4 — адрес подсети 10.0.0.4/30");
    QTest::newRow("loopback") << "127.0.0.1|255.0.0.0|" << bond1 << server << typing
                              << one("bond0: IP-адрес 127.0.0.1 — адрес обратной петли");
    QTest::newRow("multicast") << bond0 << "224.0.0.5|255.255.255.0|" << server << typing
                               << one("bond1: IP-адрес 224.0.0.5 — групповой адрес");
    QTest::newRow("this network") << "0.1.2.3|255.0.0.0|" << bond1 << server << typing
                                  << one("bond0: IP-адрес 0.1.2.3 — зарезервированный адрес");
    QTest::newRow("reserved block") << "240.0.0.1|255.0.0.0|" << bond1 << server << typing
                                    << one("bond0: IP-адрес 240.0.0.1 — зарезервированный адрес");
    QTest::newRow("limited broadcast")
        << "255.255.255.255|255.255.255.255|" << bond1 << server << typing
        << one("bond0: IP-адрес 255.255.255.255 — широковещательный адрес");

    // The gateway.
    QTest::newRow("gateway outside the subnet")
        << "10.0.0.5|255.255.255.0|192.168.2.254" << bond1 << server << typing
        << one("bond0: шлюз 192.168.2.254 вне подсети 10.0.0.0/24");
    // The /25 ends at .127, so .128 is the first address beyond it. Under a /24 it would pass.
    QTest::newRow("gateway next to the last address")
        << "10.0.0.5|255.255.255.128|10.0.0.128" << bond1 << server << typing
        << one("bond0: шлюз 10.0.0.128 вне подсети 10.0.0.0/25");
    QTest::newRow("gateway beside a /32")
        << "10.0.0.5|255.255.255.255|10.0.0.6" << bond1 << server << typing
        << one("bond0: шлюз 10.0.0.6 вне подсети 10.0.0.5/32");
    QTest::newRow("gateway is the address")
        << "10.0.0.5|255.255.255.0|10.0.0.5" << bond1 << server << typing
        << one("bond0: шлюз 10.0.0.5 совпадает с IP-адресом интерфейса");
    QTest::newRow("gateway is the network address")
        << "10.0.0.5|255.255.255.0|10.0.0.0" << bond1 << server << typing
        << one("bond0: шлюз 10.0.0.0 — адрес подсети 10.0.0.0/24");
    QTest::newRow("gateway is the broadcast address")
        << "10.0.0.5|255.255.255.0|10.0.0.255" << bond1 << server << typing
        << one("bond0: шлюз 10.0.0.255 — широковещательный адрес подсети 10.0.0.0/24");
    QTest::newRow("gateway loopback")
        << "10.0.0.5|255.255.255.0|127.0.0.1" << bond1 << server << typing
        << one("bond0: шлюз 127.0.0.1 — адрес обратной петли");
    // This gateway would be outside any sensible subnet of the address, yet only the mask is
    // reported: without a usable mask there is no subnet to compare with.
    QTest::newRow("gateway without a mask to judge by")
        << "10.0.0.5|255.0.255.0|192.168.2.254" << bond1 << server << typing
        << one("bond0: маска сети 255.0.255.0 не является непрерывной");
    // One finding per field, in the order address, mask, gateway. The unfinished gateway is
    // reported although the mask is unusable, because that needs no subnet.
    QTest::newRow("field by field")
        << "0.0.0.1|255.0.255.0|10.0.0" << bond1 << serverOfBond1 << finish
        << QStringList{QStringLiteral("bond0: IP-адрес 0.0.0.1 — зарезервированный адрес"),
                       QStringLiteral("bond0: маска сети 255.0.255.0 не является непрерывной"),
                       QStringLiteral("bond0: шлюз 10.0.0 неполный")};
    QTest::newRow("a loopback address and its gateway elsewhere")
        << "127.0.0.1|255.255.255.0|192.168.1.254" << bond1 << server << typing
        << two("bond0: IP-адрес 127.0.0.1 — адрес обратной петли",
               "bond0: шлюз 192.168.1.254 вне подсети 127.0.0.0/24");

    // The two interfaces.
    QTest::newRow("overlapping subnets")
        << bond0 << "192.168.1.129|255.255.255.128|" << server << typing
        << one("bond0 и bond1: подсети 192.168.1.0/24 и 192.168.1.128/25 пересекаются");
    QTest::newRow("one subnet inside the other")
        << "10.0.0.1|255.0.0.0|"
        << "10.1.2.3|255.255.0.0|" << server << typing
        << one("bond0 и bond1: подсети 10.0.0.0/8 и 10.1.0.0/16 пересекаются");
    // Equal subnets have their own wording, so they must not be reported as an overlap too.
    QTest::newRow("same subnet") << bond0 << "192.168.1.2|255.255.255.0|" << server << typing
                                 << one("bond0 и bond1: одна и та же подсеть 192.168.1.0/24");
    QTest::newRow("same address, different masks")
        << "10.0.0.1|255.255.255.0|"
        << "10.0.0.1|255.255.255.252|" << server << typing
        << two("bond0 и bond1: одинаковый IP-адрес 10.0.0.1",
               "bond0 и bond1: подсети 10.0.0.0/24 и 10.0.0.0/30 пересекаются");
    // Equal addresses can be told without masks, and the missing masks are no matter while typing.
    QTest::newRow("same address without masks")
        << "10.0.0.1||"
        << "10.0.0.1||" << server << typing << one("bond0 и bond1: одинаковый IP-адрес 10.0.0.1");
    // Each interface is correct by itself and the subnets are apart, so only the comparison of the
    // two brings this up.
    QTest::newRow("two default gateways")
        << bond0 << "192.168.2.1|255.255.255.0|192.168.2.254" << server << typing
        << one("bond0 и bond1: два шлюза по умолчанию (192.168.1.254 и 192.168.2.254), оставьте "
               "один");
    // The gateways are counted even if an interface has no address, so both findings appear,
    // bond1's own before the shared one.
    QTest::newRow("two default gateways, one interface without an address")
        << bond0 << "||192.168.2.254" << server << finish
        << two("bond1: IP-адрес не указан",
               "bond0 и bond1: два шлюза по умолчанию (192.168.1.254 и 192.168.2.254), оставьте "
               "один");
    // With bond1 out of use there is nothing to compare bond0 with, and bond1 itself is not
    // judged.
    QTest::newRow("the other interface cannot be edited")
        << bond0 << "-" << server << typing << none;

    // The time server.
    QTest::newRow("server loopback")
        << bond0 << bond1 << "127.0.0.1" << typing
        << one("ntp: IP-адрес сервера 127.0.0.1 — адрес обратной петли");
    QTest::newRow("server multicast") << bond0 << bond1 << "224.0.1.1" << typing
                                      << one("ntp: IP-адрес сервера 224.0.1.1 — групповой адрес");
    QTest::newRow("server limited broadcast")
        << bond0 << bond1 << "255.255.255.255" << typing
        << one("ntp: IP-адрес сервера 255.255.255.255 — широковещательный адрес");
    // The server is held against the subnets of both interfaces. This one is the last address of
    // bond1's /24.
    QTest::newRow("server broadcast of a subnet")
        << bond0 << bond1 << "192.168.2.255" << typing
        << one("ntp: IP-адрес сервера 192.168.2.255 — широковещательный адрес подсети "
               "192.168.2.0/24");
    // The interface is named in brackets because the address may belong to either of the two.
    QTest::newRow("server is the node itself")
        << bond0 << bond1 << "192.168.2.1" << typing
        << one("ntp: IP-адрес сервера 192.168.2.1 — собственный адрес узла (bond1)");
    QTest::newRow("server zero") << bond0 << bond1 << "0.0.0.0" << typing
                                 << one("ntp: IP-адрес сервера 0.0.0.0 — зарезервированный адрес");

    // Half typed: nothing while typing, a finding at the finish.
    QTest::newRow("address half typed")
        << "10.1|255.255.255.0|192.168.1.254" << bond1 << server << typing << none;
    // Only the address is reported. The gateway in the row is complete, but there is no subnet yet
    // to judge it by.
    QTest::newRow("address half typed, finish")
        << "10.1|255.255.255.0|192.168.1.254" << bond1 << server << finish
        << one("bond0: IP-адрес 10.1 неполный");
    // Three parts and a dot are still not an address, so a trailing dot does not count as a zero.
    QTest::newRow("address ends with a dot, finish")
        << "10.0.0.|255.255.255.0|" << bond1 << serverOfBond1 << finish
        << one("bond0: IP-адрес 10.0.0. неполный");
    QTest::newRow("mask half typed") << "10.0.0.1|255.255|" << bond1 << server << typing << none;
    QTest::newRow("mask half typed, finish") << "10.0.0.1|255.255|" << bond1 << serverOfBond1
                                             << finish << one("bond0: маска сети 255.255 неполная");
    QTest::newRow("gateway half typed, finish")
        << "192.168.1.1|255.255.255.0|192.168.1" << bond1 << server << finish
        << one("bond0: шлюз 192.168.1 неполный");
    // In its short form this would be a valid address, but while typing it counts as the beginning
    // of a longer one. The next row shows the other side at the finish.
    QTest::newRow("server half typed") << bond0 << bond1 << "10.1" << typing << none;
    // The resolver reads short, hexadecimal and octal forms as addresses: so are they judged.
    QTest::newRow("server in a short form, finish: the address it is read as")
        << bond0 << bond1 << "127.1" << finish
        << one("ntp: IP-адрес сервера 127.0.0.1 — адрес обратной петли");
    // 0x7f is 127. All four parts are there, so the server is judged already while typing.
    QTest::newRow("server in hexadecimal")
        << bond0 << bond1 << "0x7f.0.0.1" << typing
        << one("ntp: IP-адрес сервера 127.0.0.1 — адрес обратной петли");
    // A leading zero means octal: 0300 is 3 * 64 = 192 and 0250 is 2 * 64 + 5 * 8 = 168, so this
    // is the network address of bond0's subnet.
    QTest::newRow("server in octal") << bond0 << bond1 << "0300.0250.1.0" << typing
                                     << one("ntp: IP-адрес сервера 192.168.1.0 — адрес подсети "
                                            "192.168.1.0/24");
    QTest::newRow("server that no subnet reaches without a gateway")
        << "192.168.1.1|255.255.255.0|"
        << "192.168.2.1|255.255.255.0|"
        << "10.0.0.5" << finish
        << one("ntp: сервер 10.0.0.5 вне подсетей интерфейсов, а шлюз не указан");
    // With no interface in use, nothing is known about subnets or gateways, so it must not be
    // claimed that the server cannot be reached.
    QTest::newRow("server of interfaces whose file is refused") << "-"
                                                                << "-"
                                                                << "10.0.0.5" << finish << none;
    // One matching subnet is enough: bond1 reaches .7 directly, although bond0 does not.
    QTest::newRow("server in a subnet, no gateway") << "192.168.1.1|255.255.255.0|"
                                                    << "192.168.2.1|255.255.255.0|"
                                                    << "192.168.2.7" << finish << none;

    // Empty: nothing while typing, a finding at the finish.
    QTest::newRow("address empty beside a mask")
        << bond0 << "|255.255.255.0|" << server << typing << none;
    QTest::newRow("address empty beside a mask, finish")
        << bond0 << "|255.255.255.0|" << server << finish << one("bond1: IP-адрес не указан");
    // Reported because the address is there. Where both are empty, only the address is named.
    QTest::newRow("mask empty beside an address, finish")
        << bond0 << "192.168.2.1||" << server << finish << one("bond1: маска сети не указана");
    QTest::newRow("server empty") << bond0 << bond1 << "" << typing << none;
    // A single blank counts as empty once trimmed, not as a host name.
    QTest::newRow("server empty, finish")
        << bond0 << bond1 << " " << finish << one("ntp: IP-адрес сервера не указан");

    // Text that can never become an address (as a file may hold it): at once.
    QTest::newRow("address part over 255")
        << "192.168.1.300|255.255.255.0|" << bond1 << server << typing
        << one("bond0: IP-адрес 192.168.1.300 не является адресом IPv4");
    // The slash belongs to the address field only. As a mask, "24" is accepted and "/24" is not,
    // and no further typing can repair it.
    QTest::newRow("mask in prefix form") << "192.168.1.1|/24|" << bond1 << server << typing
                                         << one("bond0: маска сети /24 не является маской IPv4");
    // Made of digits and dots only, so it is taken for a wrong address and not for a host name.
    QTest::newRow("server with a fifth part")
        << bond0 << bond1 << "192.168.1.100.1" << typing
        << one("ntp: IP-адрес сервера 192.168.1.100.1 не является адресом IPv4");
}

void TestCNetworkCheck::findings()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, timeServer);
    QFETCH(Stage, stage);
    QFETCH(QStringList, expected);
    QCOMPARE(texts(Check::check(settings(first, second, timeServer), stage)), expected);
}

void TestCNetworkCheck::findingsNameTheirFields_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("timeServer");
    QTest::addColumn<QVector<Place>>("places");

    // The subnet comes from address and mask, but the finding points to the gateway alone, the
    // field that is to be corrected.
    QTest::newRow("gateway") << "10.0.0.5|255.255.255.0|192.168.2.254" << bond1 << server
                             << QVector<Place>{{0, Field::Gateway}};
    QTest::newRow("mask of bond1")
        << bond0 << "192.168.2.1|255.0.255.0|" << server << QVector<Place>{{1, Field::Netmask}};
    QTest::newRow("empty address")
        << bond0 << "|255.255.255.0|" << server << QVector<Place>{{1, Field::Address}};
    QTest::newRow("same address") << "10.0.0.1|255.255.255.0|"
                                  << "10.0.0.1|255.255.255.252|" << server
                                  << QVector<Place>{{0, Field::Address}, {1, Field::Address}};
    // Four places, because a subnet follows from address and mask together, and a change to any of
    // them could resolve the conflict.
    QTest::newRow("overlap") << bond0 << "192.168.1.2|255.255.255.0|" << server
                             << QVector<Place>{{0, Field::Address},
                                               {0, Field::Netmask},
                                               {1, Field::Address},
                                               {1, Field::Netmask}};
    // Both gateways are named, as either one may be removed.
    QTest::newRow("two gateways") << bond0 << "192.168.2.1|255.255.255.0|192.168.2.254" << server
                                  << QVector<Place>{{0, Field::Gateway}, {1, Field::Gateway}};
    // The time server belongs to no interface, so it has a fixed place of its own instead of an
    // index and a field.
    QTest::newRow("time server") << bond0 << bond1 << "127.0.0.1"
                                 << QVector<Place>{Check::timeServerPlace};
}

// Runs at the finish so that the row with an empty address has a finding at all.
void TestCNetworkCheck::findingsNameTheirFields()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, timeServer);
    QFETCH(QVector<Place>, places);
    const QVector<Check::Finding> found =
        Check::check(settings(first, second, timeServer), Stage::Finish);
    // The first finding; of the same address, the overlap comes second.
    QVERIFY(!found.isEmpty());
    // first() needs a list that is not empty. The QVERIFY before it leaves the function when it
    // fails, so this line is not reached then.
    QCOMPARE(found.first().places, places);
}

void TestCNetworkCheck::findingsComeInPageOrder()
{
    // The finish leads to the page of the first finding: bond0's before bond1's before those of
    // both, the time server last, whatever order they are met in.
    const QVector<Check::Finding> found = Check::check(
        settings(QStringLiteral("192.168.1.1|255.255.255.0|10.0.0.1"),
                 QStringLiteral("192.168.1.1|255.255.255.0|"), QStringLiteral("127.0.0.1")),
        Stage::Finish);
    // bond0's gateway is outside its subnet, both interfaces have the same address and subnet, and
    // the server is a loopback address. That gives one finding for bond0 alone, two for the pair
    // and one for the server, and the shared ones must not slip in front of bond0's own.
    QCOMPARE(
        texts(found),
        (QStringList{QStringLiteral("bond0: шлюз 10.0.0.1 вне подсети 192.168.1.0/24"),
                     QStringLiteral("bond0 и bond1: одинаковый IP-адрес 192.168.1.1"),
                     QStringLiteral("bond0 и bond1: одна и та же подсеть 192.168.1.0/24"),
                     QStringLiteral("ntp: IP-адрес сервера 127.0.0.1 — адрес обратной петли")}));
}

// The check works on plain values, so no application object is created. The test runs without a
// display.
QTEST_APPLESS_MAIN(TestCNetworkCheck)
#include "tst_cnetworkcheck.moc"
