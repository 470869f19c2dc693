/*
 * Turns one channel's frames into settled block parts. The search extends the kept paths over a
 * block, each continuation becomes a record linked to the one it came from, and a block's bytes
 * reach the settled buffer once the surviving paths agree on it, the window forces it or Finish is
 * called. Paths and path records are parallel lists, cheapest first, so whatever reorders or drops
 * entries must treat both alike.
 */
#include "tools/encoder/ChannelSearch.h"

#include <algorithm>

namespace nalodec::adpcm {

// The records are sized from the part size and the search's path count, so the class must declare
// both members before them. A part is one header byte and then two codes to a byte: 28 samples
// give 1 + 14 = 15 bytes.
ChannelSearch::ChannelSearch(unsigned samplesPerBlock, const SearchSettings& settings,
                             std::optional<std::uint64_t> historyFreeBlock, std::uint32_t settlingWindow)
    : m_SamplesPerBlock(samplesPerBlock),
      m_PartBytes(1 + samplesPerBlock / 2),
      m_Search(settings),
      m_HistoryFreeBlock(historyFreeBlock),
      m_SettlingWindow(std::max<std::uint32_t>(settlingWindow, 1)),
      m_Records(m_PartBytes, m_Search.KeptPaths()),
      m_Paths(1),  // the zero history every stream starts from
      m_PathRecords(1, 0) {
    m_Paths.reserve(MAX_BLOCK_PATHS);
    m_PathRecords.reserve(MAX_BLOCK_PATHS);
    m_NextPaths.reserve(MAX_BLOCK_PATHS);
    m_NextPathRecords.reserve(MAX_BLOCK_PATHS);
}

void ChannelSearch::Search(std::span<const std::int16_t> frames) {
    m_Settled.reserve(m_Settled.size() + (m_Records.Unsettled() + frames.size() / m_SamplesPerBlock) * m_PartBytes);
    // Frames at the end that do not fill a block are not searched.
    for (std::size_t at = 0; at + m_SamplesPerBlock <= frames.size(); at += m_SamplesPerBlock)
        SearchBlock(frames.subspan(at, m_SamplesPerBlock));
}

void ChannelSearch::SearchBlock(std::span<const std::int16_t> targets) {
    const std::uint64_t block = m_NextBlock++;
    const std::span<const Candidate> kept = m_HistoryFreeBlock && block == *m_HistoryFreeBlock
                                                ? m_Search.SearchWithoutHistory(targets, m_Paths)
                                                : m_Search.Search(targets, m_Paths);
    if (kept.size() == 1 && m_Records.Unsettled() == 0) {
        // Nothing waits and one path goes on, as at fast effort always: settled at once.
        const BlockCoding& coding = kept[0].coding;
        m_Settled.push_back(coding.header);
        m_Settled.insert(m_Settled.end(), coding.codes, coding.codes + (m_PartBytes - 1));
        m_Records.PassSettled();
        m_Paths.assign(1, {coding.end, kept[0].total});
        m_PathRecords.assign(1, 0);
        return;
    }
    m_Records.OpenBlock();
    m_NextPaths.clear();
    m_NextPathRecords.clear();
    // The new records are linked to their parents before the old paths release theirs below, so a
    // parent that goes on is still held here.
    for (const Candidate& candidate : kept) {
        m_NextPathRecords.push_back(m_Records.Add(m_PathRecords[candidate.from], candidate.coding));
        m_NextPaths.push_back({candidate.coding.end, candidate.total});
    }
    if (block > 0)
        for (const unsigned record : m_PathRecords) m_Records.Release(block - 1, record);
    m_Paths.swap(m_NextPaths);
    m_PathRecords.swap(m_NextPathRecords);

    const std::size_t waiting = m_Records.Unsettled();
    // The count includes the block just searched: with 4 waiting, the oldest trailed the newest by
    // 3.
    if (m_Records.SettleAgreed(m_Settled) > 0) m_LongestLag = std::max<std::uint64_t>(m_LongestLag, waiting - 1);
    if (m_Records.Unsettled() >= m_SettlingWindow) ForceSettleOldest();
}

// The cheapest path's coding of the oldest block waiting wins; the paths that go back
// through another coding of it cannot be continued and are dropped.
void ChannelSearch::ForceSettleOldest() {
    const std::uint64_t newest = m_Records.NewestBlock();
    const unsigned chosen = m_Records.AncestorInOldest(m_PathRecords[0]);
    std::size_t kept = 0;
    // Path 0 matches its own ancestor, so at least one path stays, and compacting in place keeps
    // the cheapest first.
    for (std::size_t i = 0; i < m_Paths.size(); ++i) {
        if (m_Records.AncestorInOldest(m_PathRecords[i]) != chosen) {
            m_Records.Release(newest, m_PathRecords[i]);
            continue;
        }
        m_Paths[kept] = m_Paths[i];
        m_PathRecords[kept] = m_PathRecords[i];
        ++kept;
    }
    m_Paths.resize(kept);
    m_PathRecords.resize(kept);
    ++m_ForcedSettles;
    m_Records.SettleAgreed(m_Settled);
}

void ChannelSearch::Finish() {
    // Paths stay ordered cheapest first.
    if (m_Records.Unsettled() > 0) {
        const std::uint64_t newest = m_Records.NewestBlock();
        // With a single path left no ending can disagree, so the call below can settle all that
        // waits.
        for (std::size_t i = 1; i < m_PathRecords.size(); ++i) m_Records.Release(newest, m_PathRecords[i]);
        m_Paths.resize(1);
        m_PathRecords.resize(1);
    }
    m_Records.SettleAgreed(m_Settled);
}

// At most as many blocks as are settled; the rest move to the front, which invalidates spans taken
// from SettledParts earlier.
void ChannelSearch::DropSettled(std::size_t blocks) {
    m_Settled.erase(m_Settled.begin(), m_Settled.begin() + static_cast<std::ptrdiff_t>(blocks * m_PartBytes));
}

}  // namespace nalodec::adpcm
