#include "config/cnetworkcheck.h"

#include "config/ipv4.h"

#include <algorithm>
#include <optional>

namespace
{

using Field = CNetworkCheck::Field;
using Finding = CNetworkCheck::Finding;
using Place = CNetworkCheck::Place;
using Stage = CNetworkCheck::Stage;

// How the findings name each field, and what they say of one not whole, not an address at all
// or empty. The wording differs by the field's gender, so each gets its own sentences.
struct FieldTexts {
    const char *name;
    const char *partial;
    const char *invalid;
    const char *empty; // null: an empty field is no finding
};

const FieldTexts fieldTexts[] = {
    // Field::Address
    {QT_TRANSLATE_NOOP("CNetworkCheck", "IP-адрес"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: IP-адрес %2 неполный"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: IP-адрес %2 не является адресом IPv4"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: IP-адрес не указан")},
    // Field::Netmask
    {QT_TRANSLATE_NOOP("CNetworkCheck", "маска сети"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: маска сети %2 неполная"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: маска сети %2 не является маской IPv4"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: маска сети не указана")},
    // Field::Gateway
    {QT_TRANSLATE_NOOP("CNetworkCheck", "шлюз"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: шлюз %2 неполный"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: шлюз %2 не является адресом IPv4"), nullptr},
    // Field::TimeServer
    {QT_TRANSLATE_NOOP("CNetworkCheck", "IP-адрес сервера"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: IP-адрес сервера %2 неполный"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: IP-адрес сервера %2 не является адресом IPv4"),
     QT_TRANSLATE_NOOP("CNetworkCheck", "%1: IP-адрес сервера не указан")},
};

const FieldTexts &textsOf(Field field)
{
    return fieldTexts[static_cast<int>(field)];
}

// The findings are gathered here, in the order they are met.
class Findings
{
public:
    explicit Findings(Stage stage) : m_stage(stage) {}

    void add(const QString &text, QVector<Place> places)
    {
        m_list.append({text, std::move(places)});
    }

    // A field whose text is not a whole address: at the finish if it is the start of one, at any
    // time if it can never become one.
    void addForm(const QString &unit, Place place, const QString &text, const Ipv4::Text &read)
    {
        const FieldTexts &texts = textsOf(place.field);
        if (read.form == Ipv4::Form::Invalid ||
            (read.form == Ipv4::Form::Partial && m_stage == Stage::Finish)) {
            const char *sentence = read.form == Ipv4::Form::Invalid ? texts.invalid : texts.partial;
            add(CNetworkCheck::tr(sentence).arg(unit, text.trimmed()), {place});
        }
    }

    void addEmpty(const QString &unit, Place place)
    {
        if (m_stage == Stage::Finish)
            add(CNetworkCheck::tr(textsOf(place.field).empty).arg(unit), {place});
    }

    // An address no host may have: this network, reserved, loopback, multicast, the limited
    // broadcast address. Returns whether it is one.
    bool addUnusable(const QString &unit, Place place, quint32 address)
    {
        const char *reason = nullptr;
        if (Ipv4::isLimitedBroadcast(address))
            reason = QT_TRANSLATE_NOOP("CNetworkCheck", "%1: %2 %3 — широковещательный адрес");
        else if (Ipv4::isReserved(address))
            reason = QT_TRANSLATE_NOOP("CNetworkCheck", "%1: %2 %3 — зарезервированный адрес");
        else if (Ipv4::isLoopback(address))
            reason = QT_TRANSLATE_NOOP("CNetworkCheck", "%1: %2 %3 — адрес обратной петли");
        else if (Ipv4::isMulticast(address))
            reason = QT_TRANSLATE_NOOP("CNetworkCheck", "%1: %2 %3 — групповой адрес");
        if (!reason) return false;
        add(CNetworkCheck::tr(reason).arg(unit, fieldName(place.field), Ipv4::toString(address)),
            {place});
        return true;
    }

    // The network or broadcast address of `subnet`, which no host may have either. Returns
    // whether it is one.
    bool addNotAHost(const QString &unit, Place place, quint32 address, const Ipv4::Subnet &subnet)
    {
        if (!subnet.hasNetworkAndBroadcast()) return false;
        const char *reason = nullptr;
        if (address == subnet.network)
            reason = QT_TRANSLATE_NOOP("CNetworkCheck", "%1: %2 %3 — адрес подсети %4");
        else if (address == subnet.broadcast())
            reason = QT_TRANSLATE_NOOP("CNetworkCheck",
                                       "%1: %2 %3 — широковещательный адрес подсети %4");
        if (!reason) return false;
        add(CNetworkCheck::tr(reason).arg(unit, fieldName(place.field), Ipv4::toString(address),
                                          subnet.toString()),
            {place});
        return true;
    }

    static QString fieldName(Field field) { return CNetworkCheck::tr(textsOf(field).name); }
    Stage stage() const { return m_stage; }

    QVector<Finding> take() { return std::move(m_list); }

private:
    Stage m_stage;
    QVector<Finding> m_list;
};

// What the check knows of one interface once its own fields are looked at.
struct Known {
    std::optional<quint32> address;
    std::optional<Ipv4::Subnet> subnet;
    std::optional<quint32> gateway;
};

Known checkInterface(Findings &findings, const CNetworkCheck::Interface &iface, int index)
{
    const QString &unit = iface.name;
    const Place addressPlace{index, Field::Address};
    const Place netmaskPlace{index, Field::Netmask};
    const Place gatewayPlace{index, Field::Gateway};
    // The node's interface tools take "address 192.168.2.1/24" and "netmask 24" as well.
    const QString addressText = iface.address.section(QLatin1Char('/'), 0, 0);
    const bool withLength = iface.address.contains(QLatin1Char('/'));
    const int addressLength =
        withLength ? Ipv4::readPrefixLength(iface.address.section(QLatin1Char('/'), 1)) : -1;
    Ipv4::Text address = Ipv4::read(addressText);
    if (withLength && addressLength < 0 && address.form != Ipv4::Form::Empty)
        address.form = Ipv4::Form::Invalid;
    // Digits alone are a prefix length only at the finish: while typing they are as often the
    // start of "255.255.255.0".
    const int netmaskLength =
        findings.stage() == Stage::Finish ? Ipv4::readPrefixLength(iface.netmask) : -1;
    Ipv4::Text netmask = Ipv4::read(iface.netmask);
    if (netmaskLength >= 0)
        netmask = {Ipv4::Form::Whole, Ipv4::Subnet::of(0, netmaskLength).mask()};
    const Ipv4::Text gateway = Ipv4::read(iface.gateway);
    const int prefixLength = addressLength >= 0 ? addressLength
                             : netmask.form == Ipv4::Form::Whole
                                 ? Ipv4::prefixLength(netmask.address)
                                 : -1;

    // The findings go field by field, in the order of the page.
    Known known;
    // An interface without an address is not set up, whatever else it has: its tools refuse a
    // gateway or a mask without one.
    if (address.form == Ipv4::Form::Empty) findings.addEmpty(unit, addressPlace);
    findings.addForm(unit, addressPlace, iface.address, address);
    if (address.form == Ipv4::Form::Whole) {
        known.address = address.address;
        if (prefixLength > 0) known.subnet = Ipv4::Subnet::of(address.address, prefixLength);
        // One finding is enough for an address no host may have.
        const bool unusable = findings.addUnusable(unit, addressPlace, address.address);
        if (!unusable && Ipv4::isLinkLocal(address.address)) {
            findings.add(CNetworkCheck::tr("%1: IP-адрес %2 — адрес канала 169.254.0.0/16, его "
                                           "не назначают вручную")
                             .arg(unit, Ipv4::toString(address.address)),
                         {addressPlace});
        } else if (!unusable && known.subnet) {
            findings.addNotAHost(unit, addressPlace, address.address, *known.subnet);
        }
    }

    if (netmask.form == Ipv4::Form::Empty && address.form != Ipv4::Form::Empty && addressLength < 0)
        findings.addEmpty(unit, netmaskPlace);
    if (netmaskLength < 0) findings.addForm(unit, netmaskPlace, iface.netmask, netmask);
    if (netmask.form == Ipv4::Form::Whole && prefixLength < 0) {
        findings.add(CNetworkCheck::tr("%1: маска сети %2 не является непрерывной")
                         .arg(unit, Ipv4::toString(netmask.address)),
                     {netmaskPlace});
    } else if (netmask.form == Ipv4::Form::Whole && prefixLength == 0) {
        findings.add(CNetworkCheck::tr("%1: маска сети %2 охватывает все адреса")
                         .arg(unit, Ipv4::toString(netmask.address)),
                     {netmaskPlace});
    }

    findings.addForm(unit, gatewayPlace, iface.gateway, gateway);
    if (gateway.form == Ipv4::Form::Whole) known.gateway = gateway.address;
    if (gateway.form == Ipv4::Form::Whole &&
        !findings.addUnusable(unit, gatewayPlace, gateway.address)) {
        if (known.address == gateway.address) {
            findings.add(CNetworkCheck::tr("%1: шлюз %2 совпадает с IP-адресом интерфейса")
                             .arg(unit, Ipv4::toString(gateway.address)),
                         {gatewayPlace});
        } else if (known.subnet && !known.subnet->contains(gateway.address)) {
            findings.add(CNetworkCheck::tr("%1: шлюз %2 вне подсети %3")
                             .arg(unit, Ipv4::toString(gateway.address), known.subnet->toString()),
                         {gatewayPlace});
        } else if (known.subnet) {
            findings.addNotAHost(unit, gatewayPlace, gateway.address, *known.subnet);
        }
    }
    return known;
}

void checkPair(Findings &findings, const CNetworkCheck::Interface &first, const Known &a, int i,
               const CNetworkCheck::Interface &second, const Known &b, int j)
{
    if (a.address && a.address == b.address) {
        findings.add(CNetworkCheck::tr("%1 и %2: одинаковый IP-адрес %3")
                         .arg(first.name, second.name, Ipv4::toString(*a.address)),
                     {{i, Field::Address}, {j, Field::Address}});
    }
    // Each gateway line adds a default route; the second one is refused by the kernel, and the
    // interface tools then leave that interface down.
    if (a.gateway && b.gateway) {
        findings.add(CNetworkCheck::tr("%1 и %2: два шлюза по умолчанию (%3 и %4), оставьте один")
                         .arg(first.name, second.name, Ipv4::toString(*a.gateway),
                              Ipv4::toString(*b.gateway)),
                     {{i, Field::Gateway}, {j, Field::Gateway}});
    }
    if (!a.subnet || !b.subnet || !a.subnet->overlaps(*b.subnet)) return;
    const QVector<Place> places{
        {i, Field::Address}, {i, Field::Netmask}, {j, Field::Address}, {j, Field::Netmask}};
    if (*a.subnet == *b.subnet) {
        findings.add(CNetworkCheck::tr("%1 и %2: одна и та же подсеть %3")
                         .arg(first.name, second.name, a.subnet->toString()),
                     places);
    } else {
        findings.add(CNetworkCheck::tr("%1 и %2: подсети %3 и %4 пересекаются")
                         .arg(first.name, second.name, a.subnet->toString(), b.subnet->toString()),
                     places);
    }
}

// A host name is left to the resolver; text of digits and dots alone is meant as an address.
bool looksLikeAddress(const QString &text)
{
    for (const QChar c : text) {
        if (c != QLatin1Char('.') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

void checkTimeServer(Findings &findings, const CNetworkCheck::Settings &settings,
                     const QVector<Known> &known, Stage stage)
{
    const QString unit = QStringLiteral("ntp");
    const Place place = CNetworkCheck::timeServerPlace;
    const QString text = settings.timeServer.trimmed();
    if (text.isEmpty()) {
        findings.addEmpty(unit, place);
        return;
    }
    Ipv4::Text server = Ipv4::read(text);
    // The resolver takes "127.1", "0x7f.0.0.1" and "017.0.0.1" for addresses too, and so does
    // the time service: such a server is judged as the address it is read as. Short decimal
    // forms are the start of an address while the operator types.
    quint32 resolved = 0;
    const bool numeric = Ipv4::readAsResolver(text, &resolved);
    if (server.form != Ipv4::Form::Whole && numeric &&
        (server.form == Ipv4::Form::Invalid || stage == Stage::Finish))
        server = {Ipv4::Form::Whole, resolved};
    if (!numeric && !looksLikeAddress(text)) return; // a host name is the resolver's
    findings.addForm(unit, place, text, server);
    if (server.form != Ipv4::Form::Whole || findings.addUnusable(unit, place, server.address))
        return;
    bool reached = false;
    for (int i = 0; i < known.size(); ++i) {
        if (known.at(i).address == server.address) {
            findings.add(CNetworkCheck::tr("%1: IP-адрес сервера %2 — собственный адрес узла (%3)")
                             .arg(unit, text, settings.interfaces.at(i).name),
                         {place});
            return;
        }
        if (known.at(i).subnet &&
            findings.addNotAHost(unit, place, server.address, *known.at(i).subnet))
            return;
        reached = reached || known.at(i).gateway.has_value() ||
                  (known.at(i).subnet && known.at(i).subnet->contains(server.address));
    }
    // What an interface whose file was refused reaches is not known.
    const bool allKnown = std::all_of(settings.interfaces.cbegin(), settings.interfaces.cend(),
                                      [](const CNetworkCheck::Interface &i) { return i.inUse; });
    if (!reached && allKnown && stage == Stage::Finish) {
        findings.add(CNetworkCheck::tr("%1: сервер %2 вне подсетей интерфейсов, а шлюз не указан")
                         .arg(unit, Ipv4::toString(server.address)),
                     {place});
    }
}

} // namespace

QVector<CNetworkCheck::Finding> CNetworkCheck::check(const Settings &settings, Stage stage)
{
    Findings findings(stage);
    // What is known of the interfaces in use; nothing of those the file does not hold.
    QVector<Known> known(settings.interfaces.size());
    for (int i = 0; i < settings.interfaces.size(); ++i) {
        if (settings.interfaces.at(i).inUse)
            known[i] = checkInterface(findings, settings.interfaces.at(i), i);
    }
    for (int i = 0; i < known.size(); ++i) {
        for (int j = i + 1; j < known.size(); ++j)
            checkPair(findings, settings.interfaces.at(i), known.at(i), i,
                      settings.interfaces.at(j), known.at(j), j);
    }
    if (settings.timeServerInUse) checkTimeServer(findings, settings, known, stage);
    return findings.take();
}
