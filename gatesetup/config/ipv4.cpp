#include "config/ipv4.h"

#include <QStringList>

#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>

namespace
{

// Whether `part` is one part of a dotted address: 1 to 3 digits, no leading zero, at most 255.
bool readOctet(const QString &part, quint32 *value)
{
    if (part.isEmpty() || part.size() > 3) return false;
    if (part.size() > 1 && part.at(0) == QLatin1Char('0')) return false;
    const QByteArray digits = part.toLatin1();
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    unsigned octet = 0;
    const auto [end, error] = std::from_chars(digits.cbegin(), digits.cend(), octet);
    if (error != std::errc() || end != digits.cend() || octet > 255) return false;
    *value = octet;
    return true;
}

} // namespace

Ipv4::Text Ipv4::read(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {Form::Empty, 0};
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    if (parts.size() > 4) return {Form::Invalid, 0};
    quint32 address = 0;
    for (int i = 0; i < parts.size(); ++i) {
        // "10." is typed on its way to "10.0.0.1"; "10..1" and ".1" are not.
        if (parts.at(i).isEmpty() && i == parts.size() - 1) return {Form::Partial, 0};
        quint32 octet = 0;
        if (!readOctet(parts.at(i), &octet)) return {Form::Invalid, 0};
        address = (address << 8) | octet;
    }
    if (parts.size() < 4) return {Form::Partial, 0};
    return {Form::Whole, address};
}

QString Ipv4::toString(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

int Ipv4::prefixLength(quint32 mask)
{
    // The ones are contiguous exactly when the inverted mask is one less than a power of two.
    const quint32 hosts = ~mask;
    if ((hosts & (hosts + 1)) != 0) return -1;
    int length = 0;
    for (quint32 bits = mask; bits != 0; bits <<= 1)
        ++length;
    return length;
}

Ipv4::Subnet Ipv4::Subnet::of(quint32 address, int length)
{
    Subnet subnet;
    subnet.prefixLength = length;
    subnet.network = address & subnet.mask();
    return subnet;
}

quint32 Ipv4::Subnet::mask() const
{
    // A shift by 32 is undefined, so /0 is its own case.
    return prefixLength <= 0 ? 0 : ~quint32(0) << (32 - prefixLength);
}

quint32 Ipv4::Subnet::broadcast() const
{
    return network | ~mask();
}

bool Ipv4::Subnet::hasNetworkAndBroadcast() const
{
    return prefixLength <= 30;
}

bool Ipv4::Subnet::contains(quint32 address) const
{
    return (address & mask()) == network;
}

bool Ipv4::Subnet::overlaps(const Subnet &other) const
{
    // Two subnets overlap exactly when the larger one holds the other's network address.
    return prefixLength <= other.prefixLength ? contains(other.network) : other.contains(network);
}

QString Ipv4::Subnet::toString() const
{
    return Ipv4::toString(network) + QLatin1Char('/') + QString::number(prefixLength);
}

bool Ipv4::Subnet::operator==(const Subnet &other) const
{
    return network == other.network && prefixLength == other.prefixLength;
}

bool Ipv4::isReserved(quint32 address)
{
    return (address >> 24) == 0 || ((address >> 28) == 0xF && !isLimitedBroadcast(address));
}

bool Ipv4::isLoopback(quint32 address)
{
    return (address >> 24) == 127;
}

bool Ipv4::isMulticast(quint32 address)
{
    return (address >> 28) == 0xE;
}

bool Ipv4::isLimitedBroadcast(quint32 address)
{
    return address == 0xFFFFFFFFu;
}

bool Ipv4::isLinkLocal(quint32 address)
{
    return (address >> 16) == 0xA9FE;
}

int Ipv4::readPrefixLength(const QString &text)
{
    const QString trimmed = text.trimmed();
    quint32 length = 0;
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char('.')) || !readOctet(trimmed, &length) ||
        length > 32)
        return -1;
    return int(length);
}

bool Ipv4::readAsResolver(const QString &text, quint32 *address)
{
    // inet_aton(3) is what the resolver applies to a numeric host name.
    in_addr parsed{};
    if (::inet_aton(text.trimmed().toLatin1().constData(), &parsed) == 0) return false;
    *address = ntohl(parsed.s_addr);
    return true;
}
