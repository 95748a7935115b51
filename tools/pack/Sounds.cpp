// trayfall-pack sounds: synthesises the game's twelve sound clips as WAV files under
// Resources/Sounds/<Name>.wav (16-bit mono, 22050 Hz), so that no recorded audio lives in the
// repository. Every clip is computed from fixed recipes and seeds: the same build writes the same
// bytes. The step also checks that each row of content/tables/SoundInfo.json names a clip it makes.
#include "tools/pack/PackStep.h"

#include "engine/audio/Wav.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Rate = 22050;
constexpr double Pi = 3.14159265358979323846;

// A mono buffer of samples in -1..1; with `wrap`, whatever runs past the end continues at the start
// (a loop's tails then fall into its beginning and the loop is seamless).
struct Track {
    std::vector<double> s;
    bool wrap = false;
    explicit Track(double seconds, bool loop = false)
        : s(static_cast<size_t>(std::lround(seconds * Rate)), 0.0), wrap(loop) {}
    void Add(long i, double v) {
        auto n = static_cast<long>(s.size());
        if (wrap)
            i = ((i % n) + n) % n;
        if (i >= 0 && i < n)
            s[static_cast<size_t>(i)] += v;
    }
};

// A deterministic noise source.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    double Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};

double NoteHz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// One voice: a tone whose frequency (Hz, may glide), timbre and envelope are functions of time.
struct Tone {
    std::function<double(double)> hz;
    std::vector<double> harmonics = {1.0}; // amplitudes of partials 1, 2, 3, ...
    double attack = 0.005;
    double decay = 0.2; // time constant of the exponential fall after the attack
    double hold = 0;    // seconds at full level before the fall
    double gain = 1;
    double vibratoHz = 0, vibratoDepth = 0; // depth as a share of the frequency
};

void Play(Track& t, double start, double seconds, const Tone& tone) {
    double phase = 0;
    auto first = static_cast<long>(std::lround(start * Rate));
    auto count = static_cast<long>(std::lround(seconds * Rate));
    for (long k = 0; k < count; ++k) {
        double time = static_cast<double>(k) / Rate;
        double f = tone.hz(time) * (1 + tone.vibratoDepth * std::sin(2 * Pi * tone.vibratoHz * time));
        phase += 2 * Pi * f / Rate;
        double env = time < tone.attack               ? time / tone.attack
                     : time < tone.attack + tone.hold ? 1.0
                                                      : std::exp(-(time - tone.attack - tone.hold) / tone.decay);
        // A short fade at the very end keeps cut-off voices from clicking.
        double tail = std::min(1.0, static_cast<double>(count - k) / (0.004 * Rate));
        double v = 0;
        for (size_t h = 0; h < tone.harmonics.size(); ++h)
            v += tone.harmonics[h] * std::sin(phase * static_cast<double>(h + 1));
        t.Add(first + k, v * env * tail * tone.gain);
    }
}

Tone Fixed(double hz, double decay, double gain = 1, std::vector<double> harmonics = {1.0}) {
    Tone t;
    t.hz = [hz](double) { return hz; };
    t.decay = decay;
    t.gain = gain;
    t.harmonics = std::move(harmonics);
    return t;
}

// Filtered noise: a one-pole low-pass whose cutoff (Hz) and level follow the given curves.
void Breath(Track& t, double start, double seconds, uint32_t seed, const std::function<double(double)>& cutoff,
            const std::function<double(double)>& level, bool highPass = false) {
    Noise noise(seed);
    double low = 0;
    auto first = static_cast<long>(std::lround(start * Rate));
    auto count = static_cast<long>(std::lround(seconds * Rate));
    for (long k = 0; k < count; ++k) {
        double time = static_cast<double>(k) / Rate;
        double a = 1 - std::exp(-2 * Pi * cutoff(time) / Rate);
        double n = noise.Next();
        low += a * (n - low);
        t.Add(first + k, (highPass ? n - low : low) * level(time));
    }
}

const std::vector<double> Square = {1, 0, 1.0 / 3, 0, 1.0 / 5, 0, 1.0 / 7};
const std::vector<double> Soft = {1, 0.35, 0.12};

std::vector<int16_t> Finish(const Track& t, double peak) {
    double max = 1e-9;
    for (double v : t.s)
        max = std::max(max, std::fabs(v));
    std::vector<int16_t> out;
    out.reserve(t.s.size());
    for (double v : t.s)
        out.push_back(static_cast<int16_t>(std::lround(v / max * peak * 32767)));
    return out;
}

// ---- the recipes ---------------------------------------------------------------------------

Track Click() {
    Track t(0.05);
    Play(t, 0, 0.05, Fixed(1800, 0.008));
    Breath(
        t, 0, 0.004, 2, [](double) { return 6000; }, [](double) { return 0.6; });
    return t;
}

Track Pop() {
    Track t(0.14);
    Tone tone;
    tone.hz = [](double time) { return 300 * std::pow(3.0, std::min(time / 0.06, 1.0)); };
    tone.attack = 0.002;
    tone.decay = 0.03;
    tone.harmonics = Soft;
    Play(t, 0, 0.14, tone);
    Breath(
        t, 0, 0.01, 3, [](double) { return 3000; }, [](double time) { return 0.4 * (1 - time / 0.01); });
    return t;
}

Track StarChime() {
    Track t(0.8);
    Play(t, 0, 0.8, Fixed(NoteHz(91), 0.25, 1.0, {1, 0, 0.2}));     // G6
    Play(t, 0, 0.8, Fixed(NoteHz(98), 0.2, 0.45));                  // D7
    Play(t, 0.09, 0.71, Fixed(NoteHz(96), 0.25, 0.7, {1, 0, 0.2})); // C7
    return t;
}

Track Fanfare() {
    Track t(1.7);
    const int notes[] = {72, 76, 79}; // C5 E5 G5, then C6 held over E5 and G5
    for (int i = 0; i < 3; ++i) {
        Tone n = Fixed(NoteHz(notes[i]), 0.12, 0.8, Square);
        n.hold = 0.08;
        Play(t, 0.15 * i, 0.2, n);
    }
    Tone top = Fixed(NoteHz(84), 0.5, 1.0, Square);
    top.hold = 0.45;
    top.vibratoHz = 5.5;
    top.vibratoDepth = 0.006;
    Play(t, 0.45, 1.25, top);
    for (int midi : {76, 79}) {
        Tone under = Fixed(NoteHz(midi), 0.5, 0.35, Soft);
        under.attack = 0.03;
        under.hold = 0.45;
        Play(t, 0.45, 1.25, under);
    }
    return t;
}

Track Tick() {
    Track t(0.09);
    Play(t, 0, 0.09, Fixed(1000, 0.018, 1.0, {1, 0, 0.3}));
    Breath(
        t, 0, 0.003, 5, [](double) { return 8000; }, [](double) { return 0.5; });
    return t;
}

Track Fail() {
    Track t(1.3);
    const std::vector<double> triangle = {1, 0, -1.0 / 9, 0, 1.0 / 25};
    const int notes[] = {67, 66, 65}; // G4, F#4, F4 falling away
    for (int i = 0; i < 3; ++i) {
        Tone n;
        double hz = NoteHz(notes[i]);
        bool last = i == 2;
        n.hz = [hz, last](double time) { return last ? hz * std::pow(0.5, std::max(0.0, time - 0.35) / 0.9) : hz; };
        n.harmonics = triangle;
        n.attack = 0.02;
        n.hold = last ? 0.3 : 0.15;
        n.decay = last ? 0.3 : 0.08;
        n.vibratoHz = 6;
        n.vibratoDepth = last ? 0.012 : 0.004;
        Play(t, 0.28 * i, last ? 0.74 : 0.28, n);
    }
    return t;
}

Track BoxOpening() {
    Track t(0.9);
    Breath(
        t, 0, 0.35, 8, [](double time) { return 400 + 5000 * time / 0.35; },
        [](double time) { return 0.5 * std::sin(Pi * time / 0.35); });
    const int notes[] = {84, 88, 91}; // C6 E6 G6
    for (int i = 0; i < 3; ++i)
        Play(t, 0.3 + 0.07 * i, 0.6 - 0.07 * i, Fixed(NoteHz(notes[i]), 0.2, 0.8, {1, 0, 0.15}));
    return t;
}

// Partials with a whole number of cycles over the clip, and a tremolo likewise: it loops without a seam.
Track FreezeShimmer() {
    const double seconds = 1.5;
    Track t(seconds, true);
    const double partials[] = {2637, 3136, 3520, 3951, 5274};
    for (size_t i = 0; i < std::size(partials); ++i) {
        double hz = std::round(partials[i] * seconds) / seconds;
        double tremolo = (2.0 + static_cast<double>(i)) / seconds;
        double offset = static_cast<double>(i) * 1.3;
        for (size_t k = 0; k < t.s.size(); ++k) {
            double time = static_cast<double>(k) / Rate;
            double level = 0.6 + 0.4 * std::sin(2 * Pi * tremolo * time + offset);
            t.s[k] += std::sin(2 * Pi * hz * time) * level / static_cast<double>(i + 1);
        }
    }
    return t;
}

Track CoinSpend() {
    Track t(0.22);
    Play(t, 0, 0.09, Fixed(NoteHz(91), 0.05, 0.8, Square));    // G6
    Play(t, 0.08, 0.14, Fixed(NoteHz(86), 0.06, 0.8, Square)); // D6
    return t;
}

Track CoinGain() {
    Track t(0.4);
    Play(t, 0, 0.08, Fixed(NoteHz(83), 0.2, 0.8, Square));     // B5
    Play(t, 0.07, 0.33, Fixed(NoteHz(88), 0.12, 0.9, Square)); // E6
    return t;
}

Track Whoosh() {
    Track t(0.55);
    Breath(
        t, 0, 0.55, 12, [](double time) { return 300 + 3700 * std::sin(Pi * std::min(time / 0.5, 1.0)); },
        [](double time) { return std::pow(std::sin(Pi * std::min(time / 0.55, 1.0)), 2); });
    return t;
}

// About thirty seconds of music that loops: twelve bars at 96 beats a minute over C, A minor, F
// and G, with bass, pads, a plucked melody, a soft kick and hats.
Track Music() {
    const double beat = 60.0 / 96, bar = 4 * beat;
    const int bars = 12;
    Track t(bars * bar, true);
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int pentatonic[] = {72, 74, 76, 79, 81, 84};
    Noise pick(2024);
    for (int b = 0; b < bars; ++b) {
        const int* chord = chords[b % 4];
        double at = b * bar;
        for (int note : {chord[0], chord[1], chord[2]}) {
            Tone pad = Fixed(NoteHz(note), 1.2, 0.18, Soft);
            pad.attack = 0.4;
            pad.hold = bar - 0.8;
            Play(t, at, bar + 1.0, pad);
        }
        for (int i = 0; i < 4; i += 2) {
            Tone bass = Fixed(NoteHz(chord[0] - 24), 0.3, 0.55, {1, 0.25, 0.1});
            bass.hold = 0.2;
            Play(t, at + i * beat, beat * 1.5, bass);
        }
        for (int e = 0; e < 8; ++e) {
            double when = at + e * beat / 2;
            // Kick on 1 and 3, hats on every eighth.
            if (e % 4 == 0) {
                Tone kick;
                kick.hz = [](double time) { return 50 + 70 * std::exp(-time / 0.03); };
                kick.attack = 0.002;
                kick.decay = 0.09;
                kick.gain = 0.7;
                Play(t, when, 0.25, kick);
            }
            Breath(
                t, when, 0.04, 100u + static_cast<uint32_t>(b * 8 + e), [](double) { return 7000; },
                [e](double time) { return (e % 2 ? 0.06 : 0.1) * std::exp(-time / 0.012); }, true);
            // The melody rests on some eighths; the rest pick pentatonic notes near the chord.
            double r = (pick.Next() + 1) / 2;
            if (r < 0.3)
                continue;
            int note = pentatonic[static_cast<size_t>(r * 100) % std::size(pentatonic)];
            Tone pluck = Fixed(NoteHz(note), 0.18, 0.35, {1, 0.4, 0.15, 0.05});
            pluck.attack = 0.003;
            Play(t, when, 0.6, pluck);
        }
    }
    return t;
}

struct Recipe {
    const char* name; // as SoundType names the sound
    std::function<Track()> make;
    double peak;
};

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"BGMain", Music, 0.55},      {"Click", Click, 0.8},        {"RemoveOneGroup", Pop, 0.8},
        {"Star", StarChime, 0.7},     {"PassLevel", Fanfare, 0.75}, {"CountDown", Tick, 0.8},
        {"GameFailed", Fail, 0.75},   {"OpenBox", BoxOpening, 0.7}, {"Freezen", FreezeShimmer, 0.5},
        {"CostCoin", CoinSpend, 0.7}, {"GetCoin", CoinGain, 0.7},   {"StrengthFlyEnd", Whoosh, 0.7},
    };
    return recipes;
}

// Every row of the sound table must name a clip this step makes.
bool CheckTable(const pack::PackContext& ctx) {
    fs::path file = ctx.contentDir / "tables" / "SoundInfo.json";
    std::ifstream in(file);
    if (!in)
        return true; // the tables step reports a missing table
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("data") || !doc["data"].is_array())
        return true;
    bool ok = true;
    for (auto& row : doc["data"]) {
        std::string path = row.value("filePath", std::string());
        bool made = std::any_of(Recipes().begin(), Recipes().end(),
                                [&](const Recipe& r) { return path == std::string("Sounds\\") + r.name; });
        if (!made) {
            ctx.err << file.string() << ": sound " << row.value("id", 0) << " names \"" << path
                    << "\", which is no clip of the sounds step (Sounds\\<SoundType name>)\n";
            ok = false;
        }
    }
    return ok;
}

} // namespace

TRAYFALL_PACK_STEP(sounds, "synthesise the twelve sound clips into Resources/Sounds") {
    if (!CheckTable(ctx))
        return 1;
    for (const Recipe& r : Recipes()) {
        std::vector<uint8_t> wav = engine::Wav::Encode(Finish(r.make(), r.peak), 1, Rate);
        fs::path file = ctx.ResourcesDir() / "Sounds" / (std::string(r.name) + ".wav");
        if (!pack::WriteIfChanged(file, std::string(wav.begin(), wav.end()), ctx.err))
            return 1;
    }
    ctx.out << "sounds: " << Recipes().size() << " clips in " << (ctx.ResourcesDir() / "Sounds").string() << "\n";
    return 0;
}
