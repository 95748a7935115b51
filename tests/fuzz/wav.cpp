// The WAV (and Ogg Vorbis) reader. Promises checked: bytes are read or refused with a reason; what
// is read is a playable format whose frames are all in the file (a damaged file — a data chunk
// cut short — is refused, not shortened quietly); and what Encode writes reads back as written.
#include "tests/fuzz/FuzzSupport.h"

#include "engine/audio/Wav.h"

#include <cstring>

namespace {

using engine::AudioFormatInfo;

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The declared size of the RIFF file's "data" chunk and the bytes after its header; false when
// the chunks do not lead to one.
bool DataChunk(const std::vector<uint8_t>& b, uint64_t& declared, uint64_t& present) {
    size_t pos = 12;
    while (pos + 8 <= b.size()) {
        uint32_t size = Read32(&b[pos + 4]);
        if (std::memcmp(&b[pos], "data", 4) == 0) {
            declared = size;
            present = b.size() - (pos + 8);
            return true;
        }
        pos += 8 + static_cast<size_t>(size) + (size & 1);
    }
    return false;
}

void EncodedReadsBack(const uint8_t* data, size_t size) {
    static const int rates[] = {8000, 11025, 22050, 44100, 48000};
    int channels = size > 0 ? 1 + data[0] % 2 : 1;
    int rate = size > 1 ? rates[data[1] % 5] : 44100;
    std::vector<int16_t> samples(size / 2 / static_cast<size_t>(channels) * static_cast<size_t>(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8);
    // A WAV without samples is refused on purpose (it would load as a silent clip).
    if (samples.empty())
        return;
    AudioFormatInfo info;
    std::string error;
    FUZZ_CHECK(engine::Wav::Inspect(engine::Wav::Encode(samples, channels, rate), info, error),
               "an encoded WAV is refused: " + error);
    FUZZ_CHECK(info.channels == channels && info.frequency == rate &&
                   info.frames == static_cast<int64_t>(samples.size()) / channels,
               "an encoded WAV reads back as " + std::to_string(info.frames) + " frames");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    AudioFormatInfo info;
    std::string error;
    if (!engine::Wav::Inspect(bytes, info, error)) {
        FUZZ_CHECK(!error.empty(), "refused without a reason");
    } else {
        FUZZ_CHECK(info.frequency > 0 && info.channels > 0 && info.frames >= 0,
                   "read as " + std::to_string(info.channels) + " channels at " + std::to_string(info.frequency) +
                       " Hz, " + std::to_string(info.frames) + " frames");
        uint64_t declared = 0, present = 0;
        if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && DataChunk(bytes, declared, present))
            FUZZ_CHECK(declared <= present, "a data chunk of " + std::to_string(declared) + " bytes with " +
                                                std::to_string(present) + " present was read as whole");
    }
    EncodedReadsBack(data, size);
    return 0;
}
