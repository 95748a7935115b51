#include "engine/audio/Wav.h"

#include <SDL.h>

#include <cstring>

namespace engine::Wav {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

uint32_t Read32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Read64(const uint8_t* p) {
    return static_cast<uint64_t>(Read32(p)) | static_cast<uint64_t>(Read32(p + 4)) << 32;
}

// The "data" chunk's declared size and the bytes after its header, from the RIFF chunk list. SDL
// reads a data chunk cut short without a word (a file cut to its header loads as silence).
bool DataChunk(const std::vector<uint8_t>& bytes, uint64_t& declared, uint64_t& present) {
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        uint32_t size = Read32(bytes.data() + pos + 4);
        if (std::memcmp(bytes.data() + pos, "data", 4) == 0) {
            declared = size;
            present = bytes.size() - (pos + 8);
            return true;
        }
        pos += 8 + static_cast<size_t>(size) + (size & 1);
    }
    return false;
}

bool InspectWav(const std::vector<uint8_t>& bytes, AudioFormatInfo& info, std::string& error) {
    uint64_t declared = 0, present = 0;
    bool hasData = DataChunk(bytes, declared, present);
    // 0xFFFFFFFF is the "length unknown" of streamed files; SDL and the mixer would allocate the
    // whole 4 GiB before reading, so such a file is refused rather than trusted.
    if (hasData && declared == 0xFFFFFFFFu) {
        error = "WAV of unknown length (a streamed file's data size)";
        return false;
    }
    if (hasData && declared > present) {
        error = "WAV cut short (its samples hold " + std::to_string(present) + " of " + std::to_string(declared) +
                " bytes)";
        return false;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) {
        error = SDL_GetError();
        return false;
    }
    SDL_AudioSpec wavFormat;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &wavFormat, &buffer, &length)) {
        error = std::string("unreadable WAV (") + SDL_GetError() + ")";
        return false;
    }
    SDL_FreeWAV(buffer);
    int bytesPerFrame = static_cast<int>(SDL_AUDIO_BITSIZE(wavFormat.format) / 8) * wavFormat.channels;
    if (wavFormat.freq <= 0 || bytesPerFrame <= 0) {
        error = "WAV without a usable format";
        return false;
    }
    // The mixer converts 1 to 8 channels; any other count would load here and fail when played.
    if (wavFormat.channels > MaxChannels) {
        error = "WAV with " + std::to_string(wavFormat.channels) + " channels (1 to " + std::to_string(MaxChannels) +
                " play)";
        return false;
    }
    info.frequency = wavFormat.freq;
    info.channels = wavFormat.channels;
    info.frames = static_cast<int64_t>(length) / bytesPerFrame;
    if (info.frames == 0) {
        error = "WAV without samples";
        return false;
    }
    return true;
}

// Ogg pages: "OggS", version, flags, granule position (8), serial, sequence, checksum, segment count,
// segment table. The first packet is the Vorbis identification header; the last page's granule
// position is the number of samples per channel.
bool InspectOgg(const std::vector<uint8_t>& bytes, AudioFormatInfo& info, std::string& error) {
    const uint8_t* data = bytes.data();
    size_t size = bytes.size();
    if (size < 27 + 30) {
        error = "Ogg stream too short";
        return false;
    }
    size_t header = 27 + data[26];
    if (header + 16 > size || data[header] != 1 || std::memcmp(data + header + 1, "vorbis", 6) != 0) {
        error = "Ogg stream without a Vorbis identification header";
        return false;
    }
    info.channels = data[header + 11];
    info.frequency = static_cast<int>(Read32(data + header + 12));
    // The last page that ends a packet (a granule position of all ones ends none).
    int64_t granule = -1;
    for (size_t pos = size - 27;; --pos) {
        if (std::memcmp(data + pos, "OggS", 4) == 0) {
            uint64_t g = Read64(data + pos + 6);
            if (g != ~0ull) {
                granule = static_cast<int64_t>(g);
                break;
            }
        }
        if (pos == 0)
            break;
    }
    if (info.channels <= 0 || info.frequency <= 0 || granule < 0) {
        error = "Ogg Vorbis stream with a damaged header";
        return false;
    }
    if (info.channels > MaxChannels) {
        error = "Ogg Vorbis stream with " + std::to_string(info.channels) + " channels (1 to " +
                std::to_string(MaxChannels) + " play)";
        return false;
    }
    info.frames = granule;
    return true;
}

} // namespace

std::vector<uint8_t> Encode(const std::vector<int16_t>& interleaved, int channels, int frequency) {
    std::vector<uint8_t> out;
    auto dataBytes = static_cast<uint32_t>(interleaved.size() * 2);
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    Put32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1); // PCM
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(frequency));
    Put32(out, static_cast<uint32_t>(frequency * channels * 2));
    Put16(out, static_cast<uint32_t>(channels * 2));
    Put16(out, 16);
    PutTag(out, "data");
    Put32(out, dataBytes);
    for (int16_t s : interleaved)
        Put16(out, static_cast<uint16_t>(s));
    return out;
}

bool Inspect(const std::vector<uint8_t>& bytes, AudioFormatInfo& info, std::string& error) {
    info = {};
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return InspectWav(bytes, info, error);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return InspectOgg(bytes, info, error);
    error = "neither WAV nor Ogg Vorbis";
    return false;
}

} // namespace engine::Wav
