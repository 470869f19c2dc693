// The search for one channel's codes, block after block as the frames come. Channels are
// independent chains: each has its own history, so each is searched on its own.
//
// The search carries several block endings into each block (BlockSearch), so a block is
// chosen only once every ending kept later goes back through the same coding of it
// (PathRecords): from then on it is the block the whole stream's cheapest path takes, and
// it is handed out. Where the endings disagree for longer than the settling window, the
// oldest block waiting is settled along the cheapest path, and the endings that go back
// through other codings of it are dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/encoder/BlockSearch.h"
#include "tools/encoder/PathRecords.h"

namespace nalodec::adpcm {

class ChannelSearch {
public:
    // historyFreeBlock: the block coded with the filter that predicts nothing, so that it
    // decodes the same whatever history it is entered with. settlingWindow: the most blocks
    // left waiting for agreement (at least 1).
    ChannelSearch(unsigned samplesPerBlock, const SearchSettings& settings,
                  std::optional<std::uint64_t> historyFreeBlock, std::uint32_t settlingWindow);

    // Searches the channel's next frames, a whole number of blocks.
    void Search(std::span<const std::int16_t> frames);
    // Settles every block left along the cheapest path: the stream has ended.
    void Finish();

    // The parts settled and not yet dropped, block after block: each the header byte and
    // the code bytes of the channel's part of its block.
    std::span<const std::uint8_t> SettledParts() const { return m_Settled; }
    void DropSettled(std::size_t blocks);

    // How settling went: the most blocks by which agreement on a block trailed the newest
    // block searched, and the blocks the window's bound settled.
    std::uint64_t LongestAgreementLag() const { return m_LongestLag; }
    std::uint64_t ForcedSettles() const { return m_ForcedSettles; }

private:
    void SearchBlock(std::span<const std::int16_t> targets);
    void ForceSettleOldest();

    unsigned m_SamplesPerBlock;
    unsigned m_PartBytes;
    BlockSearch m_Search;
    std::optional<std::uint64_t> m_HistoryFreeBlock;
    std::uint32_t m_SettlingWindow;
    PathRecords m_Records;
    std::uint64_t m_NextBlock = 0;
    // The kept paths, cheapest first, and the record each ends in in the newest block.
    std::vector<BlockPath> m_Paths;
    std::vector<unsigned> m_PathRecords;
    std::vector<BlockPath> m_NextPaths;
    std::vector<unsigned> m_NextPathRecords;
    std::vector<std::uint8_t> m_Settled;
    std::uint64_t m_LongestLag = 0;
    std::uint64_t m_ForcedSettles = 0;
};

}  // namespace nalodec::adpcm
