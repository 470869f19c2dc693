/*
 * Stores paths as byte records linked backwards through a ring of equal slots, one slot per block.
 * OpenBlock has to come before Add, which also puts a hold on the parent record; Release drops
 * holds and follows the links back, and SettleAgreed then takes blocks off the old end. A parent's
 * own hold may be released only after its successors are added, since a record whose count reached
 * zero has already been taken off LIVING.
 */
#include "tools/encoder/PathRecords.h"

#include <algorithm>
#include <cstring>

namespace nalodec::adpcm {

PathRecords::PathRecords(unsigned partBytes, unsigned pathsPerBlock)
    : m_PartBytes(partBytes), m_RecordBytes(PART + partBytes), m_SlotBytes(SLOT_HEAD + pathsPerBlock * m_RecordBytes) {}

// The capacity is a power of two, so that the ring wraps with a mask.
std::uint8_t* PathRecords::Slot(std::uint64_t block) {
    // With 16 slots and m_Head at 14, the block three after the oldest lies in slot 17 & 15 = 1.
    return m_Ring.data() + ((m_Head + static_cast<std::size_t>(block - m_Oldest)) & (m_Capacity - 1)) * m_SlotBytes;
}

const std::uint8_t* PathRecords::Slot(std::uint64_t block) const {
    return m_Ring.data() + ((m_Head + static_cast<std::size_t>(block - m_Oldest)) & (m_Capacity - 1)) * m_SlotBytes;
}

void PathRecords::OpenBlock() {
    if (m_Unsettled == m_Capacity) {
        // Grows as a window that waits long for agreement needs, its blocks laid out
        // again from the oldest.
        const std::size_t capacity = std::max<std::size_t>(16, 2 * m_Capacity);
        std::vector<std::uint8_t> ring(capacity * m_SlotBytes);
        // Slot still works with the old m_Ring, m_Head and m_Capacity here, so they change only
        // after the copy.
        for (std::size_t i = 0; i < m_Unsettled; ++i)
            std::memcpy(ring.data() + i * m_SlotBytes, Slot(m_Oldest + i), m_SlotBytes);
        m_Ring.swap(ring);
        m_Capacity = capacity;
        m_Head = 0;
    }
    ++m_Unsettled;
    std::uint8_t* slot = Slot(NewestBlock());
    slot[LIVING] = 0;
    slot[RECORDS] = 0;
}

unsigned PathRecords::Add(unsigned parent, const BlockCoding& coding) {
    const std::uint64_t block = NewestBlock();
    // When the newest block is also the oldest, no slot precedes it, and parent is stored without
    // being followed.
    if (block > m_Oldest) ++Record(Slot(block - 1), parent)[HOLDERS];
    std::uint8_t* slot = Slot(block);
    const unsigned index = slot[RECORDS]++;
    ++slot[LIVING];
    std::uint8_t* record = Record(slot, index);
    record[PARENT] = static_cast<std::uint8_t>(parent);
    record[HOLDERS] = 1;
    record[PART] = coding.header;
    std::memcpy(record + PART + 1, coding.codes, m_PartBytes - 1);
    return index;
}

void PathRecords::Release(std::uint64_t block, unsigned record) {
    if (block < m_Oldest || m_Unsettled == 0) return;
    for (;;) {
        std::uint8_t* slot = Slot(block);
        std::uint8_t* held = Record(slot, record);
        // At zero the record's hold on its parent goes as well, so one call can free a chain
        // through several blocks.
        if (--held[HOLDERS] > 0) return;
        --slot[LIVING];
        // A record of the oldest block came from a settled one, which holds nothing.
        if (block == m_Oldest) return;
        --block;
        record = held[PARENT];
    }
}

std::size_t PathRecords::SettleAgreed(std::vector<std::uint8_t>& parts) {
    std::size_t settled = 0;
    while (m_Unsettled > 0 && Slot(m_Oldest)[LIVING] == 1) {
        const std::uint8_t* slot = Slot(m_Oldest);
        // With LIVING at 1, one record still has holders, so the scan ends there.
        unsigned living = 0;
        while (Record(slot, living)[HOLDERS] == 0) ++living;
        const std::uint8_t* part = Record(slot, living) + PART;
        parts.insert(parts.end(), part, part + m_PartBytes);
        m_Head = (m_Head + 1) & (m_Capacity - 1);
        --m_Unsettled;
        ++m_Oldest;
        ++settled;
    }
    return settled;
}

unsigned PathRecords::AncestorInOldest(unsigned record) const {
    for (std::uint64_t block = NewestBlock(); block > m_Oldest; --block) record = Record(Slot(block), record)[PARENT];
    return record;
}

}  // namespace nalodec::adpcm
