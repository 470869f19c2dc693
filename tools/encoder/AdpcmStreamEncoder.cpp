/*
 * Turns interleaved 16-bit frames into coded blocks, running one search per channel. Push holds
 * frames back until enough are gathered, then SearchFrames splits the whole blocks among them by
 * channel and searches the channels side by side, leaving the remainder pending. Finish pads that
 * remainder to a whole block and has each search settle the rest. TakeSettled hands out the blocks
 * that every channel has settled, replaying them to get the predicted samples before dropping them
 * from the searches.
 */
#include "tools/encoder/AdpcmStreamEncoder.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "sound/SoundDecoder.h"
#include "tools/encoder/AdpcmSteps.h"
#include "tools/encoder/ChannelSearch.h"
#include "tools/encoder/ChannelWorkers.h"
#include "tools/encoder/SearchEfforts.h"

namespace nalodec {
namespace {

// Testing for a negative loopStart first keeps the -1 that means no loop from turning into a huge
// unsigned index.
std::optional<std::uint64_t> HistoryFreeBlock(const AdpcmOptions& options) {
    if (!options.exactLoop || options.loopStart < 0) return std::nullopt;
    return static_cast<std::uint64_t>(options.loopStart);
}

}  // namespace

struct AdpcmStreamEncoder::State {
    struct Channel {
        adpcm::ChannelSearch search;
        std::vector<std::int16_t> frames;  // its own frames of the blocks being searched
        // The history its settled parts leave the decoder with, for the predicted frames.
        std::int32_t prev1 = 0;
        std::int32_t prev2 = 0;
    };

    // A part is one header byte and two codes a byte, so 28 frames take 15 bytes. One worker fewer
    // than the channels searched at once is started, as the calling thread does its share: 4
    // threads for 2 channels give 1 worker. The subtraction relies on channelCount being at least
    // 1.
    State(unsigned channelCount, unsigned framesPerBlock, const AdpcmOptions& options)
        : channels(channelCount),
          samplesPerBlock(framesPerBlock),
          partBytes(1 + framesPerBlock / 2),
          workers((options.threads == 0 ? channelCount : std::min(options.threads, channelCount)) - 1) {
        const adpcm::SearchSettings settings = SearchSettingsFor(options.effort);
        channel.reserve(channels);
        for (unsigned c = 0; c < channels; ++c)
            channel.push_back(
                {adpcm::ChannelSearch(samplesPerBlock, settings, HistoryFreeBlock(options), options.settlingWindow),
                 {}});
    }

    void SearchFrames(std::span<const std::int16_t> first, std::span<const std::int16_t> second);
    void Replay(Channel& own, unsigned channelIndex, std::size_t blocks, std::int16_t* interleaved) const;

    unsigned channels;
    unsigned samplesPerBlock;
    unsigned partBytes;
    std::vector<Channel> channel;
    // Beside the pushing thread, so that at most options.threads channels are searched at once.
    ChannelWorkers workers;
    // Interleaved frames not searched yet: under a block's or STREAM_GATHERED_FRAMES' worth.
    std::vector<std::int16_t> pending;
    // Counts the frames Push accepted, without Finish's padding, for the block limit.
    std::uint64_t framesPushed = 0;
    bool finished = false;
};

// Searches the whole blocks among the frames of first and then second (interleaved), the
// channels side by side, and keeps the frames left over as the pending ones.
void AdpcmStreamEncoder::State::SearchFrames(std::span<const std::int16_t> first,
                                             std::span<const std::int16_t> second) {
    const std::size_t firstFrames = first.size() / channels;
    // The division rounds down to whole blocks: 20 and 50 frames at 28 per block give 56 to search
    // and leave 14.
    const std::size_t frames = (firstFrames + second.size() / channels) / samplesPerBlock * samplesPerBlock;
    if (frames > 0) {
        // Each call writes only to its own channel's entry and just reads the shared spans, so the
        // calls need no locking.
        workers.Run(channels, [&](unsigned c) {
            Channel& own = channel[c];
            own.frames.resize(frames);
            const std::size_t fromFirst = std::min(firstFrames, frames);
            for (std::size_t frame = 0; frame < fromFirst; ++frame) own.frames[frame] = first[frame * channels + c];
            for (std::size_t frame = fromFirst; frame < frames; ++frame)
                own.frames[frame] = second[(frame - firstFrames) * channels + c];
            own.search.Search(own.frames);
        });
    }
    // Built apart from pending because first is usually a view of pending itself. With blocks of
    // 254, 32767 pending frames and 1 new one make 129 blocks, or 32766 frames, so the last frame
    // of first is kept and then all of second.
    std::vector<std::int16_t> rest;
    if (frames < firstFrames) rest.assign(first.begin() + static_cast<std::ptrdiff_t>(frames * channels), first.end());
    const std::size_t fromSecond = frames > firstFrames ? (frames - firstFrames) * channels : 0;
    rest.insert(rest.end(), second.begin() + static_cast<std::ptrdiff_t>(fromSecond), second.end());
    pending.swap(rest);
}

// The samples the channel's first settled parts decode to, by the same steps the search
// predicted with, carrying the history from the parts before them.
void AdpcmStreamEncoder::State::Replay(Channel& own, unsigned channelIndex, std::size_t blocks,
                                       std::int16_t* interleaved) const {
    const std::span<const std::uint8_t> parts = own.search.SettledParts();
    std::int32_t prev1 = own.prev1;
    std::int32_t prev2 = own.prev2;
    std::size_t frame = 0;
    for (std::size_t at = 0; at < blocks * partBytes; at += partBytes) {
        // The header byte holds the filter in its high nibble and the shift in its low one.
        const sound::AdpcmFilter& filter = sound::AdpcmFilterTable[parts[at] >> 4];
        const unsigned shift = parts[at] & 15u;
        for (unsigned k = 0; k < samplesPerBlock; ++k, ++frame) {
            // Skips the header byte, then reads the low nibble for even frames and the high nibble
            // for odd ones.
            const unsigned code = (parts[at + 1 + k / 2] >> (k % 2 * 4)) & 15u;
            const std::int32_t value =
                adpcm::WrappingAdd(adpcm::Prediction(prev1, prev2, filter), adpcm::ScaledValue(code, shift));
            // The history keeps the full 32-bit value, while the output takes only its low 16
            // bits: 32770 comes out as -32766. Feeding the wrapped sample back would part from the
            // values the search predicted with.
            prev2 = prev1;
            prev1 = value;
            interleaved[frame * channels + channelIndex] = adpcm::OutputSample(value);
        }
    }
    // The next call goes on from here, so each settled block must be replayed exactly once and in
    // stream order.
    own.prev1 = prev1;
    own.prev2 = prev2;
}

AdpcmStreamEncoder::AdpcmStreamEncoder(unsigned channels, unsigned samplesPerBlock, const AdpcmOptions& options) {
    if (channels < 1 || channels > sound::MAX_CHANNELS) throw std::invalid_argument("ADPCM needs 1 to 6 channels");
    // An even count fills the last code byte of each part, which the part's size of 1 + frames / 2
    // counts on.
    if (samplesPerBlock < 2 || samplesPerBlock > 254 || samplesPerBlock % 2 != 0)
        throw std::invalid_argument("ADPCM needs an even number of frames per block, 2 to 254");
    m_State = std::make_unique<State>(channels, samplesPerBlock, options);
}

// Defaulted here, where State is a complete type, as unique_ptr needs to delete it. A moved-from
// encoder holds no State and can only be destroyed or assigned to.
AdpcmStreamEncoder::~AdpcmStreamEncoder() = default;
AdpcmStreamEncoder::AdpcmStreamEncoder(AdpcmStreamEncoder&&) noexcept = default;
AdpcmStreamEncoder& AdpcmStreamEncoder::operator=(AdpcmStreamEncoder&&) noexcept = default;

void AdpcmStreamEncoder::Push(std::span<const std::int16_t> interleaved) {
    State& state = *m_State;
    if (state.finished) throw std::logic_error("ADPCM encoder: frames pushed after the stream was finished");
    if (interleaved.size() % state.channels != 0)
        throw std::invalid_argument("ADPCM encoder: frames pushed must be whole frames of every channel");
    const std::uint64_t frames = state.framesPushed + interleaved.size() / state.channels;
    // Rounds up to count the block Finish may pad: 29 frames at 28 per block are 2 blocks. The
    // checks come before any change, so a refused push leaves the stream as it was.
    if ((frames + state.samplesPerBlock - 1) / state.samplesPerBlock > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many blocks");
    state.framesPushed = frames;
    // Enough frames are searched from where they lie, without gathering them first.
    if ((state.pending.size() + interleaved.size()) / state.channels >= STREAM_GATHERED_FRAMES)
        state.SearchFrames(state.pending, interleaved);
    else state.pending.insert(state.pending.end(), interleaved.begin(), interleaved.end());
}

void AdpcmStreamEncoder::Finish() {
    State& state = *m_State;
    if (state.finished) return;
    // Pending may hold many whole blocks, so only the excess counts: 60 frames at 28 per block
    // leave 4, and 24 silent ones are added.
    const std::size_t partial = state.pending.size() / state.channels % state.samplesPerBlock;
    if (partial != 0)
        state.pending.resize(state.pending.size() + (state.samplesPerBlock - partial) * state.channels, 0);
    state.SearchFrames(state.pending, {});
    // Only after the last frames are searched, since this settles what the searches still hold
    // open.
    for (State::Channel& own : state.channel) own.search.Finish();
    state.finished = true;
}

EncodedBlocks AdpcmStreamEncoder::TakeSettled() {
    State& state = *m_State;
    // Channels can settle at different paces, so the slowest decides: with 5 and 3 parts settled,
    // 3 blocks go out and the other 2 parts wait for a later call.
    std::size_t blocks = std::numeric_limits<std::size_t>::max();
    for (const State::Channel& own : state.channel)
        blocks = std::min(blocks, own.search.SettledParts().size() / state.partBytes);
    EncodedBlocks settled;
    if (blocks == 0) return settled;
    // Within the format's block count, which Push keeps the stream to.
    settled.blockCount = static_cast<std::uint32_t>(blocks);
    const std::size_t blockBytes = std::size_t{state.partBytes} * state.channels;
    settled.data.resize(blocks * blockBytes);
    settled.predicted.resize(blocks * state.samplesPerBlock * state.channels);
    for (unsigned c = 0; c < state.channels; ++c) {
        State::Channel& own = state.channel[c];
        // Points into the search's own storage, so the copy and the replay must both come before
        // DropSettled.
        const std::uint8_t* parts = own.search.SettledParts().data();
        for (std::size_t block = 0; block < blocks; ++block)
            std::copy_n(parts + block * state.partBytes, state.partBytes,
                        settled.data.data() + block * blockBytes + c * state.partBytes);
        state.Replay(own, c, blocks, settled.predicted.data());
        own.search.DropSettled(blocks);
    }
    return settled;
}

// The lag is that of the slowest channel, while the forced settles add up over the channels.
SettlingFigures AdpcmStreamEncoder::Settling() const {
    SettlingFigures figures;
    for (const State::Channel& own : m_State->channel) {
        figures.longestAgreementLag = std::max(figures.longestAgreementLag, own.search.LongestAgreementLag());
        figures.forcedSettles += own.search.ForcedSettles();
    }
    return figures;
}

}  // namespace nalodec
