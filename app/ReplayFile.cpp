/*
 * Turns a ReplayFile into line-based text and back, and moves that text to and from disk.
 * LoadReplayFile hands the file's bytes to ParseReplayFile, where a Reader cuts them into lines
 * and a Line takes each one apart; the Reader's flags and running frame count decide what may
 * still follow. A broken rule throws LineError, which ParseReplayFile turns into an error text and
 * no result. SaveReplayFile goes the other way through FormatReplayFile. Both directions share the
 * name tables and the line order, so a change to one needs its match in the other.
 */
#include "app/ReplayFile.h"

#include "host/Locale.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view Magic = "trayfall-replay";
constexpr size_t MaxTextBytes = 4096;  // one text event, one option text
constexpr size_t MaxPresses = 256;
constexpr double MaxOptionSeconds = 3600;
constexpr float MaxDeltaSeconds = 60;
constexpr float MaxCoordinate = 1e6f;
constexpr int MaxScreenSide = 16384;
constexpr float MaxPixelScale = 16;
// Applies on both sides of zero, so offsets from -1440 to 1440 are read.
constexpr int MaxUtcOffsetMinutes = 24 * 60;

// Used in both directions, by KeyName and KeyFromName. A new key needs a row here, and the array's
// size raised, before its name can be read back.
constexpr std::array<std::pair<engine::Key, std::string_view>, 12> KeyNames{{
    {engine::Key::None, "None"},
    {engine::Key::Back, "Back"},
    {engine::Key::Enter, "Enter"},
    {engine::Key::Backspace, "Backspace"},
    {engine::Key::Delete, "Delete"},
    {engine::Key::Left, "Left"},
    {engine::Key::Right, "Right"},
    {engine::Key::Home, "Home"},
    {engine::Key::End, "End"},
    {engine::Key::Tab, "Tab"},
    {engine::Key::Escape, "Escape"},
    {engine::Key::F1, "F1"},
}};

// The names are part of the file format: renaming one makes recordings that hold the old name
// unreadable.
constexpr std::array<std::pair<host::AdFill, std::string_view>, 3> FillNames{{
    {host::AdFill::Ready, "ready"},
    {host::AdFill::None, "none"},
    {host::AdFill::Flaky, "flaky"},
}};

// Within a frame, events stand in this order (keys and text share a rank: typing order).
int Rank(const ReplayFile::Input& input) {
    // Place compares these ranks to check the order inside a frame, and it names 1 and 2 (screen
    // and pointer) by number, so the two must change together. A new input type falls into the
    // last branch and ranks with keys and text unless it gets its own.
    return std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ReplayFile::Pause>) return 0;
            else if constexpr (std::is_same_v<T, ReplayFile::Screen>) return 1;
            else if constexpr (std::is_same_v<T, ReplayFile::Pointer>) return 2;
            else return 3;
        },
        input);
}

// Thrown for a broken rule of the format. It does not derive from std::exception, so only a
// handler for LineError itself (or a catch-all) stops it.
struct LineError {
    std::string what;
};

// One line, split at spaces; a quoted text is the rest of its line.
class Line {
public:
    // Keeps a view, not a copy: the text must outlive the Line and the words taken from it.
    explicit Line(std::string_view text) : text_(text) {}

    bool AtEnd() {
        SkipSpaces();
        return pos_ >= text_.size();
    }
    // The word is a view into the line and ends at a space or tab. It is never empty, because a
    // line with nothing left throws, with `what` naming the missing part.
    std::string_view Word(const char* what) {
        SkipSpaces();
        if (pos_ >= text_.size()) throw LineError{fmt::format("{} is missing", what)};
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != '\t') ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // The whole word must be the number: for "12x" from_chars stops at the x, so `end` falls short
    // and the word is refused. A value too large for T comes back as an error in `ec`, and a minus
    // sign does not parse for an unsigned T.
    template <class T> T Integer(const char* what, T minimum, T maximum) {
        std::string_view word = Word(what);
        T value{};
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec != std::errc() || end != word.data() + word.size() || value < minimum || value > maximum)
            throw LineError{fmt::format("{} \"{}\" is not a whole number from {} to {}", what, Shown(word), minimum,
                                        maximum)};
        return value;
    }
    template <class T> T Real(const char* what, T minimum, T maximum) {
        std::string_view word = Word(what);
        T value{};
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        // from_chars also accepts "nan", and a NaN is neither below the minimum nor above the
        // maximum, so the range test alone would let it through.
        if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value) || value < minimum ||
            value > maximum)
            throw LineError{fmt::format("{} \"{}\" is not a number from {} to {}", what, Shown(word), minimum, maximum)};
        return value;
    }
    // A text written as a JSON string: the rest of the line.
    std::string Text(const char* what) {
        SkipSpaces();
        std::string_view rest = text_.substr(pos_);
        // The text uses up the line, so a later End() passes; anything but blanks after the
        // closing quote already fails as JSON.
        pos_ = text_.size();
        if (rest.empty() || rest.front() != '"') throw LineError{fmt::format("{} is not a quoted text", what)};
        // With exceptions off, bad JSON gives a discarded value, which is not a string, so the
        // next check covers both a syntax error and a wrong type.
        nlohmann::json j = nlohmann::json::parse(rest.begin(), rest.end(), nullptr, false);
        if (!j.is_string()) throw LineError{fmt::format("{} is not a well-formed quoted text (UTF-8, JSON escapes)", what)};
        std::string value = j.get<std::string>();
        if (value.size() > MaxTextBytes) throw LineError{fmt::format("{} is longer than {} bytes", what, MaxTextBytes)};
        return value;
    }
    void End() {
        // Word's empty name never reaches a message here, since AtEnd has just found something
        // left to read.
        if (!AtEnd()) throw LineError{fmt::format("unexpected \"{}\" at the end of the line", Shown(Word("")))};
    }

    // A word as it may be shown in a message: cut short, without control characters.
    static std::string Shown(std::string_view word) {
        std::string out;
        // The cast matters where char is signed: the bytes of non-ASCII UTF-8 would be negative,
        // count as below 0x20 and turn into question marks. A word of 45 bytes shows its first 40
        // and then "...".
        for (char c : word.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
        if (word.size() > 40) out += "...";
        return out;
    }

private:
    void SkipSpaces() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

// JSON escapes a line break as \n, so a text with several lines still takes one line of the file,
// as Line::Text needs.
std::string Quoted(const std::string& text) { return nlohmann::json(text).dump(); }

// Reads the lines of one recording.
class Reader {
public:
    // Good for one text only: the flags and counts are not reset, and the result is moved out at
    // the end.
    ReplayFile Read(std::string_view text) {
        size_t number = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t eol = text.find('\n', pos);
            // The last line may lack its newline: `eol` is then npos, the view runs to the end of
            // the text, and `pos` moves there to end the loop.
            std::string_view raw = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
            pos = eol == std::string_view::npos ? text.size() : eol + 1;
            ++number;
            // Accepts files whose lines end in CR LF; a CR left on would become part of the last
            // word and spoil it.
            if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            try {
                ReadLine(raw);
            } catch (const LineError& e) {
                // Puts the line number in front, counting blank and comment lines too. Errors
                // about the recording as a whole are thrown after the loop and carry no number.
                throw LineError{fmt::format("line {}: {}", number, e.what)};
            }
        }
        if (!sawMagic_) throw LineError{"it is empty (no \"trayfall-replay 1\" line)"};
        // The first absent entry in this order is the one reported. The digest is not on the list,
        // so a recording that stops after "end" is still read, with no digest.
        for (auto [seen, name] : {std::pair{sawSeed_, "seed"}, std::pair{sawServerSeed_, "server-seed"},
                                  std::pair{sawHostSeed_, "host-seed"}, std::pair{sawClock_, "clock"},
                                  std::pair{sawEnd_, "end"}})
            if (!seen)
                throw LineError{fmt::format("it has no \"{}\" line{}", name,
                                            std::string_view(name) == "end" ? " (the recording was cut short)" : "")};
        return std::move(file_);
    }

private:
    void ReadLine(std::string_view raw) {
        Line line(raw);
        // Blank lines and comments are skipped before any order check, so they may stand anywhere,
        // even above the first entry or below the digest.
        if (line.AtEnd()) return; // blank
        std::string_view first = raw.substr(raw.find_first_not_of(" \t"));
        if (first.front() == '#') return; // a comment
        std::string_view keyword = line.Word("the entry");
        // The first real entry has to be the magic word and a known version, before any other
        // keyword is looked at, so a foreign file gets a message that says so instead of an
        // unknown entry.
        if (!sawMagic_) {
            if (keyword != Magic)
                throw LineError{fmt::format("this is not a Trayfall recording (it starts with \"{}\", not \"{} {}\")",
                                            Line::Shown(keyword), Magic, ReplayFile::Version)};
            int version = line.Integer<int>("the version", 0, 1 << 30);
            if (version != ReplayFile::Version)
                throw LineError{fmt::format("the recording is of format version {}; this Trayfall reads version {}",
                                            version, ReplayFile::Version)};
            line.End();
            sawMagic_ = true;
            return;
        }
        // Also catches a second digest line.
        if (sawDigest_) throw LineError{fmt::format("\"{}\" after the digest, which ends the recording", Line::Shown(keyword))};
        // Tested ahead of the sawEnd_ branch below, because the digest is the one entry allowed
        // after "end".
        if (keyword == "digest") {
            if (!sawEnd_) throw LineError{"the digest comes before \"end\""};
            std::string_view hex = line.Word("the digest");
            bool ok = hex.size() == 64;
            for (char c : hex) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
            if (!ok) throw LineError{"the digest is not 64 lower-case hexadecimal digits"};
            file_.digest = std::string(hex);
            sawDigest_ = true;
        } else if (sawEnd_) {
            throw LineError{fmt::format("\"{}\" after \"end\"", Line::Shown(keyword))};
        } else if (keyword == "seed") {
            Once(sawSeed_, keyword);
            file_.seed = line.Integer<uint32_t>("the seed", 0, UINT32_MAX);
        } else if (keyword == "server-seed") {
            Once(sawServerSeed_, keyword);
            file_.serverSeed = line.Integer<uint32_t>("the server seed", 0, UINT32_MAX);
        } else if (keyword == "host-seed") {
            Once(sawHostSeed_, keyword);
            file_.hostSeed = line.Integer<uint32_t>("the host seed", 0, UINT32_MAX);
        } else if (keyword == "clock") {
            Once(sawClock_, keyword);
            // The limit of 2^50 milliseconds is about 35,700 years, so later sums on the clock
            // stay far from the end of int64_t.
            file_.clockMs = line.Integer<int64_t>("the clock", 0, int64_t{1} << 50);
            file_.utcOffsetMinutes = line.Integer<int>("the UTC offset", -MaxUtcOffsetMinutes, MaxUtcOffsetMinutes);
        } else if (keyword == "option") {
            ReadOption(line);
        } else if (keyword == "delta") {
            ReadDelta(line);
        } else if (keyword == "end") {
            // Closes the header even when there were no frames, so "end 0" with no delta lines is
            // a valid, empty run.
            Header();
            file_.frames = line.Integer<uint64_t>("the frame count", 0, ReplayFile::MaxFrames);
            // The delta runs must cover exactly the frames of the run: "delta 1 100 ..." and
            // "delta 101 20 ..." need "end 120". A count that differs means lines were lost or
            // changed.
            if (file_.frames != deltaFrames_)
                throw LineError{fmt::format("the recording lasts {} frames, but its delta times cover {}", file_.frames,
                                            deltaFrames_)};
            // Checked only now because events and delta lines may be mixed, so an event can come
            // before the delta that covers its frame. Place keeps the events in frame order, which
            // makes the last one the highest.
            if (!file_.events.empty() && file_.events.back().frame > file_.frames)
                throw LineError{fmt::format("an event at frame {} lies after the last frame, {}",
                                            file_.events.back().frame, file_.frames)};
            sawEnd_ = true;
        } else {
            // Returns because ReadEvent checks the end of the line itself, before it stores the
            // event.
            ReadEvent(keyword, line);
            return;
        }
        line.End();
    }

    // For header lines that may appear once: they can stand in any order among themselves, but
    // only while sawBody_ is false. The flag is set before the value is read, which does no harm
    // as a bad value ends the whole read.
    void Once(bool& seen, std::string_view keyword) {
        if (seen) throw LineError{fmt::format("a second \"{}\" line", keyword)};
        if (sawBody_) throw LineError{fmt::format("\"{}\" after the first delta or event", keyword)};
        seen = true;
    }
    // The header (seeds, clock, options) stands before the frames.
    void Header() { sawBody_ = true; }

    void ReadOption(Line& line) {
        if (sawBody_) throw LineError{"an option after the first delta or event"};
        std::string_view name = line.Word("the option's name");
        ReplayFile::Options& o = file_.options;
        // Options without a value or with a single one go through this; "press" does not, since it
        // may repeat and its order is kept.
        auto once = [&](std::string_view n) {
            if (!optionsSeen_.insert(std::string(n)).second) throw LineError{fmt::format("a second option \"{}\"", n)};
        };
        if (name == "level") {
            once(name);
            o.level = line.Integer<int>("the level", 1, INT32_MAX);
        } else if (name == "open-window") {
            once(name);
            o.openWindow = line.Text("the window's name");
        } else if (name == "gallery") {
            once(name);
            o.gallery = true;
        } else if (name == "press") {
            // Checked before the push, so the list holds at most MaxPresses entries.
            if (o.press.size() >= MaxPresses) throw LineError{fmt::format("more than {} presses", MaxPresses)};
            o.press.push_back(line.Text("the button's path"));
        } else if (name == "lang") {
            once(name);
            std::string_view tag = line.Word("the language");
            auto normal = host::NormalizeLanguageTag(std::string(tag));
            // The tag must already be in its normal form; another spelling of the same language is
            // refused instead of being quietly rewritten.
            if (!normal || *normal != tag)
                throw LineError{fmt::format("\"{}\" is not a language and country such as en_US", Line::Shown(tag))};
            o.lang = *normal;
        } else if (name == "ads") {
            once(name);
            std::string_view fill = line.Word("the ad fill");
            auto it = std::find_if(FillNames.begin(), FillNames.end(), [&](auto& p) { return p.second == fill; });
            if (it == FillNames.end())
                throw LineError{fmt::format("the ad fill \"{}\" is not ready, none or flaky", Line::Shown(fill))};
            o.ads = it->first;
        } else if (name == "ad-seconds") {
            once(name);
            o.adSeconds = line.Real<double>("the ad length", 0, MaxOptionSeconds);
        } else if (name == "attribution-delay") {
            once(name);
            o.attributionDelay = line.Real<double>("the attribution delay", 0, MaxOptionSeconds);
        } else if (name == "frame-clock") {
            once(name);
            o.frameClock = true;
        } else if (name == "player") {
            once(name);
            o.player = true;
            // The range is optional. Without it playerFirst and playerLast keep their defaults,
            // and FormatReplayFile writes the bare form when playerFirst is not above 0.
            if (!line.AtEnd()) {
                std::string_view range = line.Word("the player's levels");
                size_t dash = range.find('-');
                int first = 0, last = 0;
                auto a = std::from_chars(range.data(), range.data() + dash, first);
                auto b = dash == std::string_view::npos
                             ? std::from_chars_result{range.data(), std::errc::invalid_argument}
                             : std::from_chars(range.data() + dash + 1, range.data() + range.size(), last);
                // Both numbers must fill their side of the dash exactly. "1-300" gives 1 and 300;
                // "0-4" fails on first < 1, "5-3" on last < first, and "1-3x" because the second
                // number stops before the end.
                if (a.ec != std::errc() || a.ptr != range.data() + dash || b.ec != std::errc() ||
                    b.ptr != range.data() + range.size() || first < 1 || last < first)
                    throw LineError{fmt::format("the player's levels \"{}\" are not a range such as 1-300",
                                                Line::Shown(range))};
                o.playerFirst = first;
                o.playerLast = last;
            }
        } else {
            throw LineError{fmt::format("unknown option \"{}\"", Line::Shown(name))};
        }
    }

    void ReadDelta(Line& line) {
        Header();
        uint64_t first = line.Integer<uint64_t>("the first frame", 1, ReplayFile::MaxFrames);
        uint64_t count = line.Integer<uint64_t>("the frame count", 1, ReplayFile::MaxFrames);
        float seconds = line.Real<float>("the delta time", 0, MaxDeltaSeconds);
        // Runs must join without gap or overlap: after frames 1 to 100 the next run has to start
        // at 101.
        if (first != deltaFrames_ + 1)
            throw LineError{fmt::format("the delta times go on at frame {}, not {}", deltaFrames_ + 1, first)};
        // Written as a subtraction so that nothing can overflow; deltaFrames_ never exceeds
        // MaxFrames, because this test guards each addition to it.
        if (count > ReplayFile::MaxFrames - deltaFrames_)
            throw LineError{fmt::format("the delta times run past frame {}", ReplayFile::MaxFrames)};
        // AddDelta merges equal neighbours, so the same frames have one way of being written. The
        // comparison is exact, with no tolerance.
        if (!file_.deltas.empty() && file_.deltas.back().seconds == seconds)
            throw LineError{"a delta run of the same time as the one before (they are one run)"};
        file_.deltas.push_back({first, count, seconds});
        deltaFrames_ += count;
    }

    void ReadEvent(std::string_view keyword, Line& line) {
        ReplayFile::Event event;
        if (keyword == "pause") {
            event.frame = Frame(line);
            std::string_view state = line.Word("on or off");
            if (state != "on" && state != "off") throw LineError{fmt::format("\"{}\" is not on or off", Line::Shown(state))};
            event.input = ReplayFile::Pause{state == "on"};
        } else if (keyword == "screen") {
            event.frame = Frame(line);
            ReplayFile::Screen s;
            s.width = line.Integer<int>("the width", 1, MaxScreenSide);
            s.height = line.Integer<int>("the height", 1, MaxScreenSide);
            s.pixelScale = line.Real<float>("the pixel scale", 0, MaxPixelScale);
            // Real's range includes its minimum, so zero needs a refusal of its own.
            if (s.pixelScale <= 0) throw LineError{"the pixel scale is not above 0"};
            event.input = s;
        } else if (keyword == "pointer") {
            event.frame = Frame(line);
            ReplayFile::Pointer p;
            p.x = line.Real<float>("x", -MaxCoordinate, MaxCoordinate);
            p.y = line.Real<float>("y", -MaxCoordinate, MaxCoordinate);
            std::string_view held = line.Word("held or free");
            if (held != "held" && held != "free") throw LineError{fmt::format("\"{}\" is not held or free", Line::Shown(held))};
            p.held = held == "held";
            // Then "pressed" and "released", each when it happened in the frame, in that order.
            while (!line.AtEnd()) {
                std::string_view flag = line.Word("");
                // "pressed" is refused once either flag is set, which rules out a repeat as well
                // as "released pressed". A tap within one frame reads as "pressed released".
                if (flag == "pressed" && !p.pressed && !p.released) p.pressed = true;
                else if (flag == "released" && !p.released) p.released = true;
                else throw LineError{"a pointer ends with \"pressed\", \"released\" or both, in that order"};
            }
            event.input = p;
        } else if (keyword == "key") {
            event.frame = Frame(line);
            std::string_view name = line.Word("the key");
            auto key = KeyFromName(name);
            // None has a row in KeyNames, so the lookup finds it; it still cannot stand as a key
            // press.
            if (!key || *key == engine::Key::None) throw LineError{fmt::format("unknown key \"{}\"", Line::Shown(name))};
            event.input = ReplayFile::KeyPress{*key};
        } else if (keyword == "text") {
            event.frame = Frame(line);
            event.input = ReplayFile::TextTyped{line.Text("the text")};
        } else {
            throw LineError{fmt::format("unknown entry \"{}\"", Line::Shown(keyword))};
        }
        // Comes before Place, so a line with extra words adds no event.
        line.End();
        Place(std::move(event));
    }

    // Each event kind reads its frame through here, and that also closes the header. Frames count
    // from 1.
    uint64_t Frame(Line& line) {
        Header();
        return line.Integer<uint64_t>("the frame", 1, ReplayFile::MaxFrames);
    }

    // Keeps the events sorted by frame and, within a frame, by Rank. Frame 7 may hold a pause, a
    // pointer and then two keys, but not a key followed by a pointer.
    void Place(ReplayFile::Event event) {
        if (!file_.events.empty()) {
            const ReplayFile::Event& last = file_.events.back();
            if (event.frame < last.frame)
                throw LineError{fmt::format("an event of frame {} after one of frame {} (events go in frame order)",
                                            event.frame, last.frame)};
            if (event.frame == last.frame) {
                int rank = Rank(event.input), lastRank = Rank(last.input);
                if (rank < lastRank)
                    throw LineError{"within a frame, events go in the order pause, screen, pointer, then keys and text"};
                // A frame has one screen and one pointer state at most. Several pauses, or several
                // keys and texts, may share a frame and keep the order of their lines.
                if (rank == lastRank && (rank == 1 || rank == 2))
                    throw LineError{fmt::format("a second {} in frame {}", rank == 1 ? "screen" : "pointer", event.frame)};
            }
        }
        file_.events.push_back(std::move(event));
    }

    ReplayFile file_;
    std::set<std::string> optionsSeen_;
    // Frames covered by the delta runs so far, which is also the number of the last covered frame.
    uint64_t deltaFrames_ = 0;
    bool sawMagic_ = false, sawSeed_ = false, sawServerSeed_ = false, sawHostSeed_ = false, sawClock_ = false;
    bool sawBody_ = false, sawEnd_ = false, sawDigest_ = false;
};

} // namespace

float ReplayFile::DeltaOf(uint64_t frame) const {
    // Searches the runs from the start, so the cost grows with their number. For a run of 20
    // frames from 101, frame 120 gives 19 < 20 and matches, while 121 gives 20 and does not.
    // Testing `frame >= run.first` first keeps the unsigned subtraction from wrapping. A frame
    // outside the runs gets 0.
    for (const DeltaRun& run : deltas)
        if (frame >= run.first && frame - run.first < run.count) return run.seconds;
    return 0;
}

// Call once per frame, in order: the frame number is implied by the runs so far. Deltas of 0.5,
// 0.5 and 0.25 become the runs {1, 2, 0.5} and {3, 1, 0.25}, already in the form ReadDelta asks
// for.
void ReplayFile::AddDelta(float seconds) {
    if (!deltas.empty() && deltas.back().seconds == seconds) {
        ++deltas.back().count;
    } else {
        uint64_t first = deltas.empty() ? 1 : deltas.back().first + deltas.back().count;
        deltas.push_back({first, 1, seconds});
    }
}

std::string_view KeyName(engine::Key key) {
    for (auto& [k, name] : KeyNames)
        if (k == key) return name;
    return "None";
}

std::optional<engine::Key> KeyFromName(std::string_view name) {
    for (auto& [k, n] : KeyNames)
        if (n == name) return k;
    return std::nullopt;
}

// `error` is set only on failure, and its wording continues a sentence begun by the caller, as in
// LoadReplayFile.
std::optional<ReplayFile> ParseReplayFile(std::string_view text, std::string& error) {
    if (text.size() > ReplayFile::MaxBytes) {
        error = fmt::format("it is larger than {} MiB", ReplayFile::MaxBytes >> 20);
        return std::nullopt;
    }
    try {
        return Reader().Read(text);
    } catch (const LineError& e) {
        error = e.what;
        return std::nullopt;
    }
}

// The order of the parts is what Reader demands: magic line, header, frames, "end", digest. The
// events follow all the deltas and are written as stored, so they must already be in Place's
// order.
std::string FormatReplayFile(const ReplayFile& f) {
    std::string out = fmt::format("{} {}\n", Magic, ReplayFile::Version);
    out += fmt::format("seed {}\nserver-seed {}\nhost-seed {}\nclock {} {}\n", f.seed, f.serverSeed, f.hostSeed,
                       f.clockMs, f.utcOffsetMinutes);
    const ReplayFile::Options& o = f.options;
    // Options left unset are omitted, and the reader then leaves their defaults in place. The ad
    // fill and the two times do not depend on being set.
    if (o.level > 0) out += fmt::format("option level {}\n", o.level);
    if (!o.openWindow.empty()) out += fmt::format("option open-window {}\n", Quoted(o.openWindow));
    if (o.gallery) out += "option gallery\n";
    for (const std::string& p : o.press) out += fmt::format("option press {}\n", Quoted(p));
    if (!o.lang.empty()) out += fmt::format("option lang {}\n", o.lang);
    for (auto& [fill, name] : FillNames)
        if (fill == o.ads) out += fmt::format("option ads {}\n", name);
    out += fmt::format("option ad-seconds {}\noption attribution-delay {}\n", o.adSeconds, o.attributionDelay);
    if (o.frameClock) out += "option frame-clock\n";
    if (o.player) out += o.playerFirst > 0 ? fmt::format("option player {}-{}\n", o.playerFirst, o.playerLast)
                                           : std::string("option player\n");
    // fmt writes a float with the fewest digits that read back to the same value, so a replay gets
    // the very delta times that were recorded.
    for (const ReplayFile::DeltaRun& run : f.deltas)
        out += fmt::format("delta {} {} {}\n", run.first, run.count, run.seconds);
    for (const ReplayFile::Event& e : f.events) {
        std::visit(
            [&](const auto& in) {
                using T = std::decay_t<decltype(in)>;
                if constexpr (std::is_same_v<T, ReplayFile::Pause>)
                    out += fmt::format("pause {} {}\n", e.frame, in.paused ? "on" : "off");
                else if constexpr (std::is_same_v<T, ReplayFile::Screen>)
                    out += fmt::format("screen {} {} {} {}\n", e.frame, in.width, in.height, in.pixelScale);
                else if constexpr (std::is_same_v<T, ReplayFile::Pointer>)
                    out += fmt::format("pointer {} {} {} {}{}{}\n", e.frame, in.x, in.y, in.held ? "held" : "free",
                                       in.pressed ? " pressed" : "", in.released ? " released" : "");
                else if constexpr (std::is_same_v<T, ReplayFile::KeyPress>)
                    out += fmt::format("key {} {}\n", e.frame, KeyName(in.key));
                else
                    out += fmt::format("text {} {}\n", e.frame, Quoted(in.utf8));
            },
            e.input);
    }
    out += fmt::format("end {}\n", f.frames);
    if (f.digest) out += fmt::format("digest {}\n", *f.digest);
    return out;
}

std::optional<ReplayFile> LoadReplayFile(const std::string& path, std::string& error) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = fmt::format("cannot read the recording {}: {}", path, ec.message());
        return std::nullopt;
    }
    // Checked before opening, so a huge file named by mistake is not read into memory.
    if (size > ReplayFile::MaxBytes) {
        error = fmt::format("{} is not a recording: it is larger than {} MiB", path, ReplayFile::MaxBytes >> 20);
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        // Inserting an empty buffer sets the fail bit on `text`, not on `in`, so an empty file
        // lands here looking like a read error; the size and the state of `in` tell the two apart.
        if (size == 0 && in) {
            error = fmt::format("{} is not a recording: it is empty", path);
            return std::nullopt;
        }
        error = fmt::format("cannot read the recording {}", path);
        return std::nullopt;
    }
    std::string why;
    auto file = ParseReplayFile(text.str(), why);
    if (!file) error = fmt::format("{} is not a recording of this Trayfall: {}", path, why);
    return file;
}

bool SaveReplayFile(const ReplayFile& file, const std::string& path, std::string& error) {
    // Beside the target, so that the rename stays within one directory. An existing recording at
    // `path` is left alone until the new one is fully written.
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << FormatReplayFile(file);
        // Pushes the buffered bytes out so that a full disk shows in the stream's state before it
        // is tested. The enclosing block then closes the file ahead of the rename, which Windows
        // needs.
        out.flush();
        if (!out) {
            error = fmt::format("cannot write the recording {}", temporary);
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // The message is built first because the remove below reuses `ec` and would overwrite the
        // reason.
        error = fmt::format("cannot write the recording {}: {}", path, ec.message());
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}
