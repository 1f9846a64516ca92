// The order of installation: every package once; each after the packages it needs, unless they
// need each other in a circle; the members of a circle in offer order among themselves, and
// every circle a real one.
//
// Input: the number of packages, then for each the packages it needs (a count, then numbers,
// some out of range).

#include "fuzzsupport.h"

#include "package/cinstallorder.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const int count = input.byte() % 24;
    QVector<QVector<int>> before(count);
    for (QVector<int> &needs : before) {
        const int n = input.byte() % 6;
        for (int k = 0; k < n; ++k) needs << int(input.byte()) - 4;
    }

    const CInstallOrder::Result result = CInstallOrder::order(before);
    FUZZ_CHECK(result.order.size() == count);
    QVector<int> place(count, -1);
    for (int at = 0; at < result.order.size(); ++at) {
        const int i = result.order.at(at);
        FUZZ_CHECK(i >= 0 && i < count && place.at(i) < 0);
        place[i] = at;
    }
    QVector<int> circle(count, -1);
    for (int c = 0; c < result.cycles.size(); ++c) {
        const QVector<int> &members = result.cycles.at(c);
        FUZZ_CHECK(members.size() >= 2);
        for (int k = 0; k < members.size(); ++k) {
            const int i = members.at(k);
            FUZZ_CHECK(i >= 0 && i < count && circle.at(i) < 0);
            circle[i] = c;
            if (k > 0) FUZZ_CHECK(members.at(k - 1) < i && place.at(members.at(k - 1)) < place.at(i));
        }
    }
    for (int i = 0; i < count; ++i) {
        for (const int j : before.at(i)) {
            if (j < 0 || j >= count || j == i) continue;
            if (circle.at(i) >= 0 && circle.at(i) == circle.at(j)) continue;
            FUZZ_CHECK(place.at(j) < place.at(i));
        }
    }
    return 0;
}
