/*
 * Feeds CInstallOrder::order small graphs, where entry i lists the indices that must precede i,
 * and compares the resulting sequence and the circles found. Expected sequences are unique,
 * because ties go to the lower index.
 */
#include "package/cinstallorder.h"

#include <QtTest>

using Graph = QVector<QVector<int>>;

class TestCInstallOrder : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void longChain();
};

void TestCInstallOrder::order_data()
{
    QTest::addColumn<Graph>("before"); // before[i]: what i needs first
    QTest::addColumn<QVector<int>>("order");
    QTest::addColumn<Graph>("cycles");

    QTest::newRow("nothing needed: offer order")
        << Graph{{}, {}, {}} << QVector<int>{0, 1, 2} << Graph{};
    // 0 needs 1 and 1 needs 2, so only 2 is ready at first.
    QTest::newRow("reverse chain") << Graph{{1}, {2}, {}} << QVector<int>{2, 1, 0} << Graph{};
    // What waits goes as soon as what it needs is in: the earliest ready package first.
    QTest::newRow("one waits") << Graph{{}, {3}, {}, {}, {}} << QVector<int>{0, 2, 3, 1, 4}
                               << Graph{};
    QTest::newRow("diamond") << Graph{{1, 2}, {3}, {3}, {}} << QVector<int>{3, 1, 2, 0} << Graph{};
    // 0 and 2 need each other and are placed together, ahead of 1.
    QTest::newRow("circle keeps offer order")
        << Graph{{2}, {}, {0}} << QVector<int>{0, 2, 1} << Graph{{0, 2}};
    // 0 also needs 3, so the circle of 0 and 1 waits for it, and 2 passes as well.
    QTest::newRow("circle after what it needs")
        << Graph{{1, 3}, {0}, {}, {}} << QVector<int>{2, 3, 0, 1} << Graph{{0, 1}};
    QTest::newRow("two circles") << Graph{{1}, {0}, {3}, {2}} << QVector<int>{0, 1, 2, 3}
                                 << Graph{{0, 1}, {2, 3}};
    QTest::newRow("self and out of range ignored")
        << Graph{{0, 7, -1}, {}} << QVector<int>{0, 1} << Graph{};
    QTest::newRow("empty") << Graph{} << QVector<int>{} << Graph{};
}

void TestCInstallOrder::order()
{
    QFETCH(Graph, before);
    const CInstallOrder::Result result = CInstallOrder::order(before);
    QTEST(result.order, "order");
    QTEST(result.cycles, "cycles");
}

void TestCInstallOrder::longChain()
{
    // Each needs the next: no recursion to run out of stack.
    const int n = 200000;
    Graph before(n);
    for (int i = 0; i + 1 < n; ++i)
        before[i] = {i + 1};
    // Without this link the order would start with the last index; as one circle it starts with 0.
    before[n - 1] = {0}; // and a circle of all of them
    const CInstallOrder::Result result = CInstallOrder::order(before);
    QCOMPARE(result.order.size(), n);
    QCOMPARE(result.cycles.size(), 1);
    QCOMPARE(result.order.first(), 0);
}

QTEST_GUILESS_MAIN(TestCInstallOrder)
#include "tst_cinstallorder.moc"
