// trayfall-pack sounds: synthesises the game's sound clips as WAV files under
// Resources/Sounds/<Name>.wav (16-bit, 44100 Hz; the music in stereo, the effects in mono), so that
// no recorded audio lives in the repository. The effects are fixed recipes below; the music is
// played from its score, content/sounds/Music.json (chords and a melody as text). Every clip is
// computed from fixed recipes and seeds: the same build writes the same bytes. Every clip is
// brought to one loudness (Loudness() below). The step also checks that each row of
// content/tables/SoundInfo.json names a clip it makes.
#include "tools/pack/PackStep.h"

#include "engine/audio/Wav.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Rate = 44100;
constexpr double Pi = 3.14159265358979323846;

// A buffer of samples in -1..1, one or two channels; with `wrap`, whatever runs past the end
// continues at the start (a loop's tails then fall into its beginning and the loop is seamless).
struct Track {
    std::vector<double> s, right; // `right` only for a stereo track
    bool wrap = false;
    explicit Track(double seconds, bool loop = false, bool stereo = false)
        : s(static_cast<size_t>(std::lround(seconds * Rate)), 0.0), wrap(loop) {
        if (stereo)
            right.assign(s.size(), 0.0);
    }
    bool Stereo() const { return !right.empty(); }
    // `pan` from -1 (left) to 1 (right), at equal power; a mono track takes the sum.
    void Add(long i, double v, double pan = 0) {
        auto n = static_cast<long>(s.size());
        if (wrap)
            i = ((i % n) + n) % n;
        if (i < 0 || i >= n)
            return;
        if (!Stereo()) {
            s[static_cast<size_t>(i)] += v;
            return;
        }
        double a = (pan + 1) * Pi / 4;
        s[static_cast<size_t>(i)] += v * std::cos(a) * std::sqrt(2.0);
        right[static_cast<size_t>(i)] += v * std::sin(a) * std::sqrt(2.0);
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
    double pan = 0;                         // in a stereo track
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
        t.Add(first + k, v * env * tail * tone.gain, tone.pan);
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
            const std::function<double(double)>& level, bool highPass = false, double pan = 0) {
    Noise noise(seed);
    double low = 0;
    auto first = static_cast<long>(std::lround(start * Rate));
    auto count = static_cast<long>(std::lround(seconds * Rate));
    for (long k = 0; k < count; ++k) {
        double time = static_cast<double>(k) / Rate;
        double a = 1 - std::exp(-2 * Pi * cutoff(time) / Rate);
        double n = noise.Next();
        low += a * (n - low);
        t.Add(first + k, (highPass ? n - low : low) * level(time), pan);
    }
}

const std::vector<double> Square = {1, 0, 1.0 / 3, 0, 1.0 / 5, 0, 1.0 / 7};
const std::vector<double> Soft = {1, 0.35, 0.12};

// Loudness, the one measure every clip is brought to: the RMS of the loudest 0.4 s of the clip
// (of the whole clip when it is shorter), both channels together, every 10 ms, as a share of full
// scale. Each clip is scaled to TargetLoudness, its peaks kept under PeakCeiling by a soft knee.
constexpr double LoudnessWindow = 0.4;
constexpr double TargetLoudness = 0.16; // -16 dBFS
constexpr double PeakCeiling = 0.92;

double Loudness(const std::vector<double>& left, const std::vector<double>& right) {
    size_t n = left.size();
    size_t window = std::min(n, static_cast<size_t>(LoudnessWindow * Rate));
    size_t hop = static_cast<size_t>(0.01 * Rate);
    std::vector<double> energy(n + 1, 0.0); // running sum of squares
    for (size_t i = 0; i < n; ++i)
        energy[i + 1] = energy[i] + left[i] * left[i] + (right.empty() ? 0.0 : right[i] * right[i]);
    double loudest = 0;
    for (size_t start = 0; start + window <= n; start += hop)
        loudest = std::max(loudest, energy[start + window] - energy[start]);
    double channels = right.empty() ? 1.0 : 2.0;
    return window ? std::sqrt(loudest / (static_cast<double>(window) * channels)) : 0.0;
}

// A soft knee above 70 % of the ceiling: louder samples bend towards the ceiling, never past it.
double Limit(double v) {
    const double knee = 0.7 * PeakCeiling, room = PeakCeiling - knee;
    double a = std::fabs(v);
    if (a <= knee)
        return v;
    return std::copysign(knee + room * std::tanh((a - knee) / room), v);
}

// The clip at the common loudness, as 16-bit samples (interleaved when stereo).
std::vector<int16_t> Finish(Track t) {
    for (int pass = 0; pass < 4; ++pass) {
        double gain = TargetLoudness / std::max(1e-9, Loudness(t.s, t.right));
        for (double& v : t.s)
            v = Limit(v * gain);
        for (double& v : t.right)
            v = Limit(v * gain);
    }
    std::vector<int16_t> out;
    out.reserve(t.s.size() * (t.Stereo() ? 2 : 1));
    for (size_t i = 0; i < t.s.size(); ++i) {
        out.push_back(static_cast<int16_t>(std::lround(t.s[i] * 32767)));
        if (t.Stereo())
            out.push_back(static_cast<int16_t>(std::lround(t.right[i] * 32767)));
    }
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

// The triple: a crunch (a burst of noise over a low thump) under a sparkle of four rising bells.
Track Triple() {
    Track t(0.45);
    Breath(
        t, 0, 0.12, 3, [](double time) { return 5000 - 30000 * time; },
        [](double time) { return 0.9 * std::exp(-time / 0.035); });
    Tone thump;
    thump.hz = [](double time) { return 140 * std::exp(-time / 0.05) + 70; };
    thump.attack = 0.002;
    thump.decay = 0.06;
    thump.gain = 0.8;
    Play(t, 0, 0.2, thump);
    const int bells[] = {84, 88, 91, 96}; // C6 E6 G6 C7
    for (int i = 0; i < 4; ++i)
        Play(t, 0.05 + 0.05 * i, 0.4 - 0.05 * i, Fixed(NoteHz(bells[i]), 0.12, 0.5, {1, 0, 0.3, 0, 0.1}));
    Breath(
        t, 0.05, 0.35, 4, [](double) { return 9000; }, [](double time) { return 0.12 * std::exp(-time / 0.12); }, true);
    return t;
}

// An item picked off the board: a soft, round "pok" falling in pitch, its own, not a button's click.
Track ItemTapSound() {
    Track t(0.09);
    Tone pok;
    pok.hz = [](double time) { return 720 * std::exp(-time / 0.03) + 420; };
    pok.attack = 0.002;
    pok.decay = 0.025;
    pok.harmonics = Soft;
    Play(t, 0, 0.09, pok);
    Breath(
        t, 0, 0.006, 6, [](double) { return 4000; }, [](double time) { return 0.3 * (1 - time / 0.006); });
    return t;
}

// An item settling in its well: a short wooden knock (the board raises its pitch slot by slot).
Track ItemLandSound() {
    Track t(0.16);
    Play(t, 0, 0.16, Fixed(NoteHz(69), 0.04, 1.0, {1, 0.5, 0, 0.25}));   // A4
    Play(t, 0, 0.16, Fixed(NoteHz(88), 0.025, 0.35, {1}));               // E6, the wood's ring
    Breath(
        t, 0, 0.03, 7, [](double) { return 1500; }, [](double time) { return 0.6 * std::exp(-time / 0.008); });
    return t;
}

Track StarChime() {
    Track t(0.8);
    Play(t, 0, 0.8, Fixed(NoteHz(91), 0.25, 1.0, {1, 0, 0.2}));     // G6
    Play(t, 0, 0.8, Fixed(NoteHz(98), 0.2, 0.45));                  // D7
    Play(t, 0.09, 0.71, Fixed(NoteHz(96), 0.25, 0.7, {1, 0, 0.2})); // C7
    return t;
}

// The win sting: a rising C major arpeggio to a held high C over the chord, a low C and a shower of
// bells.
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
    // Under the held top note, a low C that lands with it and a shower of high bells.
    Tone low = Fixed(NoteHz(48), 0.5, 0.7, {1, 0.4, 0.15});
    low.hold = 0.3;
    Play(t, 0.45, 1.2, low);
    const int shower[] = {96, 100, 103, 108, 103, 108}; // C7 E7 G7 C8
    for (int i = 0; i < 6; ++i)
        Play(t, 0.5 + 0.07 * i, 0.6, Fixed(NoteHz(shower[i]), 0.15, 0.25, {1, 0, 0.2}));
    return t;
}

Track Tick() {
    Track t(0.09);
    Play(t, 0, 0.09, Fixed(1000, 0.018, 1.0, {1, 0, 0.3}));
    Breath(
        t, 0, 0.003, 5, [](double) { return 8000; }, [](double) { return 0.5; });
    return t;
}

// The loss sting: three notes falling away, the last one sinking over a low thud.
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
    // A soft low thud as the last note sinks.
    Tone thud;
    thud.hz = [](double time) { return 90 * std::exp(-time / 0.2) + 45; };
    thud.attack = 0.004;
    thud.decay = 0.18;
    thud.gain = 0.6;
    Play(t, 0.56, 0.6, thud);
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

// ---- the music -----------------------------------------------------------------------------

struct ScoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "C4", "F#5", "Bb3" as a MIDI note number.
int ParseNote(const std::string& text, const std::string& where) {
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    size_t i = 0;
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        throw ScoreError(where + ": \"" + text + "\" is no note (such as \"E5\" or \"F#4\")");
    int pc = steps[text[i++] - 'A'];
    if (i < text.size() && (text[i] == '#' || text[i] == 'b'))
        pc += text[i++] == '#' ? 1 : -1;
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '8')
        throw ScoreError(where + ": \"" + text + "\" is no note (such as \"E5\" or \"F#4\")");
    return 12 * (text[i] - '0' + 1) + pc;
}

struct Bar {
    int root = 48;   // the chord's root, in the octave of C3
    bool minor = false;
    std::vector<int> melody; // eight eighths: a note, -1 to hold, -2 to rest
};

struct Score {
    double tempo = 96;
    std::vector<Bar> bars;
};

Score ReadScore(const fs::path& file) {
    std::ifstream in(file);
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    std::string where = "sounds/" + file.filename().string();
    if (!in || doc.is_discarded() || !doc.is_object())
        throw ScoreError(where + ": not a JSON object (the score of the music)");
    Score score;
    score.tempo = doc.value("tempo", 0.0);
    if (score.tempo < 40 || score.tempo > 240)
        throw ScoreError(where + ": tempo must be 40 to 240 beats a minute");
    const auto& sections = doc.value("sections", nlohmann::json::object());
    for (const auto& name : doc.value("form", nlohmann::json::array())) {
        std::string section = name.is_string() ? name.get<std::string>() : "";
        if (!sections.contains(section))
            throw ScoreError(where + ": the form names \"" + section + "\", which is no section");
        for (const auto& row : sections[section]) {
            std::string at = where + ": " + section + " bar " + std::to_string(&row - &sections[section][0] + 1);
            if (!row.is_array() || row.size() != 2 || !row[0].is_string() || !row[1].is_string())
                throw ScoreError(at + " must be [chord, melody]");
            std::string chord = row[0].get<std::string>();
            Bar bar;
            bar.minor = !chord.empty() && chord.back() == 'm';
            bar.root = ParseNote(chord.substr(0, chord.size() - (bar.minor ? 1 : 0)) + "3", at);
            std::istringstream notes(row[1].get<std::string>());
            for (std::string n; notes >> n;)
                bar.melody.push_back(n == "." ? -1 : n == "-" ? -2 : ParseNote(n, at));
            if (bar.melody.size() != 8)
                throw ScoreError(at + ": the melody needs eight eighths, not " + std::to_string(bar.melody.size()));
            score.bars.push_back(bar);
        }
    }
    if (score.bars.empty())
        throw ScoreError(where + ": the form plays no bars");
    return score;
}

// The score played as a seamless stereo loop: a bell-like melody a little to the right over a
// plucked arpeggio a little to the left, a wide pad, bass, and a soft kick, snare and hats.
Track Music(const pack::PackContext& ctx) {
    Score score = ReadScore(ctx.contentDir / "sounds" / "Music.json");
    const double beat = 60.0 / score.tempo, eighth = beat / 2, bar = 4 * beat;
    Track t(static_cast<double>(score.bars.size()) * bar, true, true);
    for (size_t b = 0; b < score.bars.size(); ++b) {
        const Bar& m = score.bars[b];
        double at = static_cast<double>(b) * bar;
        const int chord[3] = {m.root, m.root + (m.minor ? 3 : 4), m.root + 7};
        for (int i = 0; i < 3; ++i) {
            Tone pad = Fixed(NoteHz(chord[i] + 12) * (1 + 0.0015 * (i - 1)), 1.0, 0.11, Soft);
            pad.attack = 0.35;
            pad.hold = bar - 0.6;
            pad.pan = 0.6 * (i - 1);
            Play(t, at, bar + 0.9, pad);
        }
        for (int i : {0, 2}) {
            Tone bass = Fixed(NoteHz(chord[0] - 12), 0.35, 0.5, {1, 0.3, 0.1});
            bass.hold = 0.25;
            Play(t, at + i * beat, beat * 1.8, bass);
        }
        Tone walk = Fixed(NoteHz(chord[2] - 24), 0.15, 0.35, {1, 0.3, 0.1});
        Play(t, at + 3.5 * beat, beat * 0.6, walk);
        for (int e = 0; e < 8; ++e) {
            double when = at + e * eighth;
            Tone arp = Fixed(NoteHz(chord[(e * 2) % 3] + 24), 0.16, 0.09, {1, 0.45, 0.2, 0.08});
            arp.attack = 0.003;
            arp.pan = -0.45;
            Play(t, when, 0.5, arp);
            if (e % 4 == 0) {
                Tone kick;
                kick.hz = [](double time) { return 48 + 75 * std::exp(-time / 0.03); };
                kick.attack = 0.002;
                kick.decay = 0.1;
                kick.gain = 0.55;
                Play(t, when, 0.3, kick);
            }
            if (e % 4 == 2)
                Breath(
                    t, when, 0.15, 300u + static_cast<uint32_t>(b * 8 + e), [](double) { return 2500; },
                    [](double time) { return 0.22 * std::exp(-time / 0.04); }, true);
            Breath(
                t, when, 0.04, 100u + static_cast<uint32_t>(b * 8 + e), [](double) { return 7000; },
                [e](double time) { return (e % 2 ? 0.04 : 0.07) * std::exp(-time / 0.012); }, true, e % 2 ? 0.3 : -0.3);
            // A note sounds until the next one or a rest.
            int note = m.melody[static_cast<size_t>(e)];
            if (note < 0)
                continue;
            int length = 1;
            for (size_t k = static_cast<size_t>(e) + 1; k < 8 && m.melody[k] == -1; ++k)
                ++length;
            Tone bell = Fixed(NoteHz(note), 0.35, 0.3, {1, 0.5, 0.22, 0.1, 0.05});
            bell.attack = 0.006;
            bell.hold = length * eighth * 0.6;
            bell.vibratoHz = 5;
            bell.vibratoDepth = 0.003;
            bell.pan = 0.3;
            Play(t, when, length * eighth + 0.5, bell);
        }
    }
    return t;
}

struct Recipe {
    const char* name; // as SoundType names the sound
    std::function<Track(const pack::PackContext&)> make;
};

template <Track (*Make)()> Track Plain(const pack::PackContext&) {
    return Make();
}

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"BGMain", Music},
        {"Click", Plain<Click>},
        {"RemoveOneGroup", Plain<Triple>},
        {"Star", Plain<StarChime>},
        {"PassLevel", Plain<Fanfare>},
        {"CountDown", Plain<Tick>},
        {"GameFailed", Plain<Fail>},
        {"OpenBox", Plain<BoxOpening>},
        {"Freezen", Plain<FreezeShimmer>},
        {"CostCoin", Plain<CoinSpend>},
        {"GetCoin", Plain<CoinGain>},
        {"StrengthFlyEnd", Plain<Whoosh>},
        {"ItemTap", Plain<ItemTapSound>},
        {"ItemLand", Plain<ItemLandSound>},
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

TRAYFALL_PACK_STEP(sounds, "synthesise the game's sound clips into Resources/Sounds") {
    if (!CheckTable(ctx))
        return 1;
    for (const Recipe& r : Recipes()) {
        Track track(0);
        try {
            track = r.make(ctx);
        } catch (const ScoreError& e) {
            ctx.err << "trayfall-pack sounds: " << e.what() << "\n";
            return 1;
        }
        std::vector<uint8_t> wav = engine::Wav::Encode(Finish(track), track.Stereo() ? 2 : 1, Rate);
        fs::path file = ctx.ResourcesDir() / "Sounds" / (std::string(r.name) + ".wav");
        if (!pack::WriteIfChanged(file, std::string(wav.begin(), wav.end()), ctx.err))
            return 1;
    }
    ctx.out << "sounds: " << Recipes().size() << " clips in " << (ctx.ResourcesDir() / "Sounds").string()
            << ", each at a loudness of " << TargetLoudness << " (RMS of its loudest " << LoudnessWindow << " s)\n";
    return 0;
}
