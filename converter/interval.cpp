// Which of a list of address ranges holds a point: the first in list order
// (the lowest number), for writers that ask it of every symbol, line and
// data block. The ranges' ends cut the addresses into pieces; a segment
// tree over the pieces keeps, at each node whose whole span a range covers,
// the lowest number among those ranges, so that one walk from the root to
// the point's piece meets every range that holds it. Building costs
// n log n, each question log n, whatever the ranges overlap.
#include "egret.h"

#include <algorithm>

static const uint32_t NONE = UINT32_MAX;

// Marks [from, to) of the pieces with the number, below node (its pieces
// [lo, hi)).
static void interval_cover(interval_index &x, size_t node, size_t lo, size_t hi, size_t from, size_t to,
                           uint32_t number)
{
    if (to <= lo || hi <= from)
        return;
    if (from <= lo && hi <= to) {
        x.lowest[node] = std::min(x.lowest[node], number);
        return;
    }
    size_t mid = (lo + hi) / 2;
    interval_cover(x, 2 * node, lo, mid, from, to, number);
    interval_cover(x, 2 * node + 1, mid, hi, from, to, number);
}

interval_index interval_index_make(const std::vector<interval_range> &ranges)
{
    interval_index x;
    for (const interval_range &r : ranges)
        if (r.low < r.high) {
            x.cuts.push_back(r.low);
            x.cuts.push_back(r.high);
        }
    std::sort(x.cuts.begin(), x.cuts.end());
    x.cuts.erase(std::unique(x.cuts.begin(), x.cuts.end()), x.cuts.end());
    size_t pieces = x.cuts.empty() ? 0 : x.cuts.size() - 1;
    x.lowest.assign(4 * std::max<size_t>(pieces, 1), NONE);
    for (const interval_range &r : ranges) {
        if (r.low >= r.high)
            continue;
        size_t from = std::lower_bound(x.cuts.begin(), x.cuts.end(), r.low) - x.cuts.begin();
        size_t to = std::lower_bound(x.cuts.begin(), x.cuts.end(), r.high) - x.cuts.begin();
        interval_cover(x, 1, 0, pieces, from, to, r.number);
    }
    return x;
}

uint32_t interval_first(const interval_index &x, uint64_t point)
{
    if (x.cuts.size() < 2 || point < x.cuts.front() || point >= x.cuts.back())
        return 0;
    size_t piece = std::upper_bound(x.cuts.begin(), x.cuts.end(), point) - x.cuts.begin() - 1;
    uint32_t best = NONE;
    size_t node = 1, lo = 0, hi = x.cuts.size() - 1;
    for (;;) {
        best = std::min(best, x.lowest[node]);
        if (hi - lo == 1)
            break;
        size_t mid = (lo + hi) / 2;
        if (piece < mid)
            node = 2 * node, hi = mid;
        else
            node = 2 * node + 1, lo = mid;
    }
    return best == NONE ? 0 : best;
}
