#include "tools/encoder/ChannelSearch.h"

#include <algorithm>
#include <cstring>

#include "tools/encoder/AdpcmSteps.h"
#include "tools/encoder/BlockCoding.h"

namespace nalodec::adpcm {
namespace {

inline constexpr unsigned MAX_BLOCK_PATHS = 8;

// A block ending kept as a path into the next block.
struct BlockPath {
    sound::PredictorHistory history{};
    std::uint64_t squaredError = 0;  // of the whole stream up to here
};

// One coding of the block, entered from one of the kept paths.
struct Candidate {
    unsigned from = 0;
    unsigned filter = 0;
    unsigned shift = 0;
    std::uint64_t total = UINT64_MAX;  // the path's error plus the block's
    BlockCoding coding;
};

// The best few candidates of a block, cheapest first.
class CandidateList {
public:
    explicit CandidateList(unsigned capacity) : m_Capacity(capacity) { m_Items.reserve(capacity + 1); }

    // The total a new candidate must stay under to be kept.
    std::uint64_t Bound() const { return m_Items.size() < m_Capacity ? UINT64_MAX : m_Items.back().total; }

    void Offer(Candidate candidate) {
        if (candidate.total >= Bound()) return;
        const auto at = std::upper_bound(m_Items.begin(), m_Items.end(), candidate.total,
                                         [](std::uint64_t total, const Candidate& c) { return total < c.total; });
        m_Items.insert(at, candidate);
        if (m_Items.size() > m_Capacity) m_Items.pop_back();
    }

    std::vector<Candidate>& Items() { return m_Items; }

private:
    unsigned m_Capacity;
    std::vector<Candidate> m_Items;
};

// Where each kept path of each block came from, and that block's part for the channel.
class PathRecords {
public:
    PathRecords(std::uint32_t blocks, unsigned paths, unsigned partBytes)
        : m_Paths(paths),
          m_RecordBytes(1 + partBytes),
          m_Bytes(static_cast<std::size_t>(blocks) * paths * (1 + partBytes)) {}

    void Store(std::uint32_t block, unsigned path, unsigned parent, const BlockCoding& coding) {
        std::uint8_t* record = At(block, path);
        record[0] = static_cast<std::uint8_t>(parent);
        record[1] = coding.header;
        std::memcpy(record + 2, coding.codes, m_RecordBytes - 2);
    }

    // Follows the parents back from the last block's path and lays the parts out in order.
    std::vector<std::uint8_t> Trace(std::uint32_t blocks, unsigned lastPath) const {
        const std::size_t partBytes = m_RecordBytes - 1;
        std::vector<std::uint8_t> parts(blocks * partBytes);
        unsigned path = lastPath;
        for (std::uint32_t block = blocks; block-- > 0;) {
            const std::uint8_t* record = At(block, path);
            std::memcpy(parts.data() + block * partBytes, record + 1, partBytes);
            path = record[0];
        }
        return parts;
    }

private:
    std::size_t Offset(std::uint32_t block, unsigned path) const {
        return (static_cast<std::size_t>(block) * m_Paths + path) * m_RecordBytes;
    }
    std::uint8_t* At(std::uint32_t block, unsigned path) { return m_Bytes.data() + Offset(block, path); }
    const std::uint8_t* At(std::uint32_t block, unsigned path) const { return m_Bytes.data() + Offset(block, path); }

    unsigned m_Paths;
    std::size_t m_RecordBytes;
    std::vector<std::uint8_t> m_Bytes;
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

void ScreenGreedily(std::span<const std::int16_t> targets, const BlockPath* paths, unsigned pathCount,
                    const SearchSettings& settings, CandidateList& list) {
    constexpr int HIGHEST_SHIFT = static_cast<int>(USEFUL_SHIFTS) - 1;
    for (unsigned from = 0; from < pathCount; ++from) {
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

// The trellis's cheapest ending is never worse than the greedy coding it refines; its
// runners-up join the list too, as other ways into the next block. Candidates stay in
// order by total.
void Refine(std::span<const std::int16_t> targets, const BlockPath* paths, const SearchSettings& settings,
            std::vector<Candidate>& candidates) {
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
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.total < b.total; });
}

}  // namespace

std::vector<std::uint8_t> SearchChannel(std::span<const std::int16_t> frames, unsigned samplesPerBlock,
                                        const SearchSettings& settings, std::optional<std::uint32_t> historyFreeBlock) {
    const auto blocks = static_cast<std::uint32_t>(frames.size() / samplesPerBlock);
    const unsigned keptPaths = std::clamp(settings.blockPaths, 1u, MAX_BLOCK_PATHS);
    const unsigned partBytes = 1 + samplesPerBlock / 2;
    PathRecords records(blocks, keptPaths, partBytes);

    BlockPath paths[MAX_BLOCK_PATHS];
    BlockPath nextPaths[MAX_BLOCK_PATHS];
    unsigned pathCount = 1;  // the zero history every stream starts from
    CandidateList list(std::max(settings.refined, keptPaths));
    list.Items().reserve(list.Items().capacity() + settings.refined * MAX_TRELLIS_WIDTH);

    for (std::uint32_t block = 0; block < blocks; ++block) {
        const auto targets = frames.subspan(static_cast<std::size_t>(block) * samplesPerBlock, samplesPerBlock);
        unsigned nextCount = 0;
        if (historyFreeBlock && block == *historyFreeBlock) {
            // Whatever it is entered with, this block decodes the same, and so do the
            // blocks after it: only the cheapest path into it matters.
            const Candidate coded = CodeWithoutHistory(targets);
            const auto cheapest = static_cast<unsigned>(std::min_element(paths, paths + pathCount,
                                                                         [](const BlockPath& a, const BlockPath& b) {
                                                                             return a.squaredError < b.squaredError;
                                                                         }) -
                                                        paths);
            records.Store(block, 0, cheapest, coded.coding);
            nextPaths[nextCount++] = {coded.coding.end, paths[cheapest].squaredError + coded.coding.squaredError};
        } else {
            list.Items().clear();
            ScreenGreedily(targets, paths, pathCount, settings, list);
            Refine(targets, paths, settings, list.Items());
            for (const Candidate& candidate : list.Items()) {
                if (nextCount == keptPaths) break;
                const bool seen = std::any_of(nextPaths, nextPaths + nextCount, [&](const BlockPath& kept) {
                    return kept.history == candidate.coding.end;
                });
                if (seen) continue;
                records.Store(block, nextCount, candidate.from, candidate.coding);
                nextPaths[nextCount++] = {candidate.coding.end, candidate.total};
            }
        }
        std::copy(nextPaths, nextPaths + nextCount, paths);
        pathCount = nextCount;
    }
    // Paths stay ordered cheapest first.
    return records.Trace(blocks, 0);
}

}  // namespace nalodec::adpcm
