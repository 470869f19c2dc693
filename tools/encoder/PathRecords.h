// The kept paths' records over the blocks a channel's search has not settled yet. Each
// block holds a record per path kept out of it: the record of the block before that the
// path came from, and the block's part for the channel (header byte and codes). A record
// lives while a kept path ends in it or a living record of the next block came from it, so
// a block whose living records have come down to one is one that every kept path goes
// through: settled, whatever the later blocks choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/encoder/BlockCoding.h"

namespace nalodec::adpcm {

class PathRecords {
public:
    // pathsPerBlock: the most records a block gets, up to 255.
    PathRecords(unsigned partBytes, unsigned pathsPerBlock);

    // Opens the next block of the stream; it becomes the newest.
    void OpenBlock();
    // The next block of the stream settled as it was searched, with nothing waiting before
    // it: it keeps no records.
    void PassSettled() { ++m_Oldest; }
    // A record of the newest block, entered from record parent of the block before (none
    // for the stream's first block), with a kept path ending in it. Gives its index there.
    unsigned Add(unsigned parent, const BlockCoding& coding);
    // The kept path ending in record of block no longer does. Nothing for a settled block.
    void Release(std::uint64_t block, unsigned record);

    // Settles the oldest blocks while each has one living record left, appending their parts
    // in order to parts; gives how many it settled.
    std::size_t SettleAgreed(std::vector<std::uint8_t>& parts);
    // The record of the oldest unsettled block that record of the newest block comes from.
    unsigned AncestorInOldest(unsigned record) const;

    std::uint64_t NewestBlock() const { return m_Oldest + m_Unsettled - 1; }  // with Unsettled() > 0
    std::size_t Unsettled() const { return m_Unsettled; }

private:
    // A slot per block: its living records, how many it has, then per record: the parent,
    // what holds it (a kept path ending in it, and each living record of the next block that
    // came from it) and the part.
    static constexpr std::size_t LIVING = 0;
    static constexpr std::size_t RECORDS = 1;
    static constexpr std::size_t SLOT_HEAD = 2;
    static constexpr std::size_t PARENT = 0;
    static constexpr std::size_t HOLDERS = 1;
    static constexpr std::size_t PART = 2;

    std::uint8_t* Slot(std::uint64_t block);
    const std::uint8_t* Slot(std::uint64_t block) const;
    std::uint8_t* Record(std::uint8_t* slot, unsigned record) const {
        return slot + SLOT_HEAD + record * m_RecordBytes;
    }
    const std::uint8_t* Record(const std::uint8_t* slot, unsigned record) const {
        return slot + SLOT_HEAD + record * m_RecordBytes;
    }

    std::size_t m_PartBytes;
    std::size_t m_RecordBytes;
    std::size_t m_SlotBytes;
    std::vector<std::uint8_t> m_Ring;  // the unsettled blocks' slots, the oldest at m_Head
    std::size_t m_Capacity = 0;        // in slots
    std::size_t m_Head = 0;
    std::size_t m_Unsettled = 0;
    std::uint64_t m_Oldest = 0;  // the stream's index of the oldest unsettled block
};

}  // namespace nalodec::adpcm
