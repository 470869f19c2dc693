// A sound file's bytes held in memory: standard input, which may not seek, read to its end.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/input/ByteSource.h"

namespace nalodec {

class MemoryReader final : public ByteSource {
public:
    explicit MemoryReader(std::vector<std::uint8_t> bytes) : m_Bytes(std::move(bytes)) {}

    std::uint64_t Size() const override { return m_Bytes.size(); }
    engine::Result SyncRead(std::int64_t position, std::int32_t length, std::uint8_t* buffer) override;
    int LastError() const override { return 0; }

private:
    std::vector<std::uint8_t> m_Bytes;
};

}  // namespace nalodec
