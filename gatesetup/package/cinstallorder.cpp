/*
 * Turns a graph of needs into one installation order. Packages that need each other are first
 * merged into components, which leaves a graph without circles. That graph is then emptied through
 * a priority queue, so needed packages go first and ties fall to the lowest package number. The
 * merging works on plain index vectors that are built from the caller's lists.
 */
#include "package/cinstallorder.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <vector>

namespace
{

// Strongly connected components (Tarjan), without recursion so that a long chain cannot exhaust
// the stack. Returns the component of each node.
std::vector<int> components(const std::vector<std::vector<int>> &edges, int *count)
{
    const int n = int(edges.size());
    std::vector<int> index(size_t(n), -1), low(size_t(n), 0), component(size_t(n), -1);
    std::vector<bool> onStack(size_t(n), false);
    std::vector<int> stack;
    // Each entry resumes its node at the stored edge, which is what a recursive call would keep in
    // its frame.
    std::vector<std::pair<int, size_t>> work; // node, next edge to follow
    int nextIndex = 0;
    *count = 0;
    for (int root = 0; root < n; ++root) {
        if (index[size_t(root)] >= 0) continue;
        work.emplace_back(root, 0);
        while (!work.empty()) {
            const int v = work.back().first;
            size_t &edge = work.back().second;
            if (edge == 0 && index[size_t(v)] < 0) {
                index[size_t(v)] = low[size_t(v)] = nextIndex++;
                stack.push_back(v);
                onStack[size_t(v)] = true;
            }
            if (edge < edges[size_t(v)].size()) {
                // The counter is advanced before the emplace_back below, which may move the
                // storage that `edge` refers to; `edge` is not used again in this round.
                const int w = edges[size_t(v)][edge++];
                if (index[size_t(w)] < 0)
                    work.emplace_back(w, 0);
                else if (onStack[size_t(w)])
                    low[size_t(v)] = std::min(low[size_t(v)], index[size_t(w)]);
                continue;
            }
            // Nothing reached from v leads to an older node still on the stack, so v and all above
            // it form one component. With 0 → 1 → 0, low[1] drops to 0 while index[1] is 1, so
            // only node 0 closes a component, and it pops both.
            if (low[size_t(v)] == index[size_t(v)]) {
                int w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[size_t(w)] = false;
                    component[size_t(w)] = *count;
                } while (w != v);
                ++*count;
            }
            work.pop_back();
            if (!work.empty()) {
                const int parent = work.back().first;
                low[size_t(parent)] = std::min(low[size_t(parent)], low[size_t(v)]);
            }
        }
    }
    return component;
}

} // namespace

CInstallOrder::Result CInstallOrder::order(const QVector<QVector<int>> &before)
{
    const int n = before.size();
    std::vector<std::vector<int>> edges(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (const int j : before.at(i)) {
            if (j >= 0 && j < n && j != i) edges[size_t(i)].push_back(j);
        }
    }
    int count = 0;
    const std::vector<int> component = components(edges, &count);

    // The members of each component in offer order; a component is placed when every component
    // it needs is, the one with the earliest member first.
    std::vector<std::vector<int>> members(static_cast<size_t>(count));
    for (int i = 0; i < n; ++i)
        members[size_t(component[size_t(i)])].push_back(i);
    std::vector<int> waitingFor(size_t(count), 0);
    std::vector<std::vector<int>> neededBy(static_cast<size_t>(count));
    for (int i = 0; i < n; ++i) {
        for (const int j : edges[size_t(i)]) {
            const int ci = component[size_t(i)], cj = component[size_t(j)];
            if (ci == cj) continue;
            neededBy[size_t(cj)].push_back(ci);
            // A need listed twice is counted twice here and entered twice in neededBy, so the
            // count still comes down to zero.
            ++waitingFor[size_t(ci)];
        }
    }
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>,
                        std::greater<std::pair<int, int>>>
        ready; // (earliest member, component)
    for (int c = 0; c < count; ++c) {
        if (waitingFor[size_t(c)] == 0) ready.emplace(members[size_t(c)].front(), c);
    }
    Result result;
    // With three packages where 0 needs 2, the queue starts with 1 and 2; placing 2 releases 0,
    // and the order is 1, 2, 0.
    while (!ready.empty()) {
        const int c = ready.top().second;
        ready.pop();
        const std::vector<int> &m = members[size_t(c)];
        for (const int i : m)
            result.order.append(i);
        if (m.size() > 1) result.cycles.append(QVector<int>(m.begin(), m.end()));
        for (const int d : neededBy[size_t(c)]) {
            if (--waitingFor[size_t(d)] == 0) ready.emplace(members[size_t(d)].front(), d);
        }
    }
    // Components share no member, so comparing the vectors sorts the circles by their earliest
    // package.
    std::sort(result.cycles.begin(), result.cycles.end());
    return result;
}
