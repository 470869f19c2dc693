#include "tools/encoder/BlockSearch.h"

#include <algorithm>
#include <utility>

#include "tools/encoder/AdpcmSteps.h"

namespace nalodec::adpcm {
namespace {

// The best few candidates of a block, cheapest first.
class CandidateList {
public:
    // Takes over items' storage, emptied, for the block's search.
    CandidateList(std::vector<Candidate>&& items, unsigned capacity) : m_Capacity(capacity), m_Items(std::move(items)) {
        m_Items.clear();
    }

    // The total a new candidate must stay under to be kept.
    std::uint64_t Bound() const { return m_Items.size() < m_Capacity ? UINT64_MAX : m_Items.back().total; }

    void Offer(Candidate candidate) {
        if (candidate.total >= Bound()) return;
        const auto at = std::upper_bound(m_Items.begin(), m_Items.end(), candidate.total,
                                         [](std::uint64_t total, const Candidate& c) { return total < c.total; });
        m_Items.insert(at, candidate);
        if (m_Items.size() > m_Capacity) m_Items.pop_back();
    }

    std::vector<Candidate> Release() { return std::move(m_Items); }

private:
    unsigned m_Capacity;
    std::vector<Candidate> m_Items;
};

// Every shift of the filter that predicts nothing: its frames do not depend on each other,
// so the greedy coding is already the best one for each shift.
Candidate CodeWithoutHistory(std::span<const std::int16_t> targets) {
    Candidate best;
    for (unsigned shift = 0; shift < USEFUL_SHIFTS; ++shift) {
        BlockCoding coding = CodeGreedily(targets, {}, 0, shift, best.total);
        if (coding.Done() && coding.squaredError < best.total) {
            best.shift = shift;
            best.total = coding.squaredError;
            best.coding = coding;
        }
    }
    return best;
}

// Codes the block greedily from the path and offers the coding to the list; whether its
// codes ran out of range, as far as it went before it could not beat the list.
bool OfferGreedy(std::span<const std::int16_t> targets, const BlockPath& path, unsigned from, unsigned filter,
                 unsigned shift, CandidateList& list) {
    const std::uint64_t bound = list.Bound();
    if (path.squaredError >= bound) return false;
    BlockCoding coding = CodeGreedily(targets, path.history, filter, shift,
                                      bound == UINT64_MAX ? UINT64_MAX : bound - path.squaredError);
    const bool clamped = coding.clamped;
    if (coding.Done()) list.Offer({from, filter, shift, path.squaredError + coding.squaredError, coding});
    return clamped;
}

void ScreenGreedily(std::span<const std::int16_t> targets, std::span<const BlockPath> paths,
                    const SearchSettings& settings, CandidateList& list) {
    constexpr int HIGHEST_SHIFT = static_cast<int>(USEFUL_SHIFTS) - 1;
    for (unsigned from = 0; from < paths.size(); ++from) {
        const BlockPath& path = paths[from];
        const FilterOutlooks outlooks = AssessFilters(targets, path.history);
        const unsigned filters = std::clamp(settings.filters, 1u, FILTER_CHOICES);
        for (unsigned rank = 0; rank < filters; ++rank) {
            if (settings.finestStepOnly && outlooks[rank].shift < outlooks[0].shift) break;
            const unsigned filter = outlooks[rank].filter;
            const auto wanted = static_cast<int>(outlooks[rank].shift);
            if (settings.oneNeighbour) {
                const bool clamped = OfferGreedy(targets, path, from, filter, static_cast<unsigned>(wanted), list);
                const int neighbour = clamped ? wanted - 1 : wanted + 1;
                if (neighbour >= 0 && neighbour <= HIGHEST_SHIFT)
                    OfferGreedy(targets, path, from, filter, static_cast<unsigned>(neighbour), list);
                continue;
            }
            const int lowest = std::max(0, wanted - static_cast<int>(settings.largerSteps));
            const int highest = std::min(HIGHEST_SHIFT, wanted + static_cast<int>(settings.smallerSteps));
            // Finer steps first: the likelier winners, so later tries give up sooner.
            for (int shift = highest; shift >= lowest; --shift)
                OfferGreedy(targets, path, from, filter, static_cast<unsigned>(shift), list);
        }
    }
}

// Orders candidates by total, equal totals as they stand, as a stable sort does but without
// the buffer it allocates at every block: the keys are sorted, then each candidate moved once.
void SortByTotal(std::vector<Candidate>& candidates, SortScratch& scratch) {
    scratch.keys.clear();
    for (std::size_t i = 0; i < candidates.size(); ++i) scratch.keys.push_back({candidates[i].total, i});
    std::sort(scratch.keys.begin(), scratch.keys.end(), [](const SortKey& a, const SortKey& b) {
        return a.total < b.total || (a.total == b.total && a.index < b.index);
    });
    scratch.sorted.clear();
    for (const SortKey& key : scratch.keys) scratch.sorted.push_back(candidates[key.index]);
    candidates.swap(scratch.sorted);
}

// The trellis's cheapest ending is never worse than the greedy coding it refines; its
// runners-up join the list too, as other ways into the next block. Candidates stay in
// order by total.
void Refine(std::span<const std::int16_t> targets, std::span<const BlockPath> paths, const SearchSettings& settings,
            std::vector<Candidate>& candidates, SortScratch& scratch) {
    if (settings.trellisWidth <= 1) return;
    const std::size_t count = std::min<std::size_t>(settings.refined, candidates.size());
    BlockCoding endings[MAX_TRELLIS_WIDTH];
    const unsigned wanted = std::clamp(settings.trellisEndings, 1u, MAX_TRELLIS_WIDTH);
    for (std::size_t i = 0; i < count; ++i) {
        const Candidate refined = candidates[i];
        const BlockPath& path = paths[refined.from];
        const unsigned written = CodeByTrellis(targets, path.history, refined.filter, refined.shift,
                                               settings.trellisWidth, std::span(endings, wanted));
        for (unsigned e = 0; e < written; ++e) {
            if (e == 0 && endings[0].squaredError >= refined.coding.squaredError) continue;
            Candidate ending = refined;
            ending.coding = endings[e];
            ending.total = path.squaredError + endings[e].squaredError;
            if (e == 0) candidates[i] = ending;
            else candidates.push_back(ending);
        }
    }
    SortByTotal(candidates, scratch);
}

}  // namespace

BlockSearch::BlockSearch(const SearchSettings& settings)
    : m_Settings(settings), m_KeptPaths(std::clamp(settings.blockPaths, 1u, MAX_BLOCK_PATHS)) {
    const std::size_t listed = std::max(settings.refined, m_KeptPaths) + 1 + settings.refined * MAX_TRELLIS_WIDTH;
    m_Listed.reserve(listed);
    m_SortScratch.keys.reserve(listed);
    m_SortScratch.sorted.reserve(listed);
}

std::span<const Candidate> BlockSearch::Search(std::span<const std::int16_t> targets,
                                               std::span<const BlockPath> paths) {
    CandidateList list(std::move(m_Listed), std::max(m_Settings.refined, m_KeptPaths));
    ScreenGreedily(targets, paths, m_Settings, list);
    m_Listed = list.Release();
    Refine(targets, paths, m_Settings, m_Listed, m_SortScratch);
    // The kept ones move to the front in place: mostly they are there already.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_Listed.size() && kept < m_KeptPaths; ++i) {
        const sound::PredictorHistory& end = m_Listed[i].coding.end;
        const bool seen = std::any_of(m_Listed.begin(), m_Listed.begin() + static_cast<std::ptrdiff_t>(kept),
                                      [&](const Candidate& earlier) { return earlier.coding.end == end; });
        if (seen) continue;
        if (i != kept) m_Listed[kept] = m_Listed[i];
        ++kept;
    }
    return std::span(m_Listed.data(), kept);
}

std::span<const Candidate> BlockSearch::SearchWithoutHistory(std::span<const std::int16_t> targets,
                                                             std::span<const BlockPath> paths) {
    Candidate coded = CodeWithoutHistory(targets);
    const auto cheapest = std::min_element(paths.begin(), paths.end(), [](const BlockPath& a, const BlockPath& b) {
        return a.squaredError < b.squaredError;
    });
    coded.from = static_cast<unsigned>(cheapest - paths.begin());
    coded.total = cheapest->squaredError + coded.coding.squaredError;
    m_Listed.assign(1, coded);
    return m_Listed;
}

}  // namespace nalodec::adpcm
