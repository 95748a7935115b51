// A recorded run as it is kept in a file (trayfall --record FILE, --replay FILE): what pins the run
// (the seeds, the device clock, the options that shape it), every frame's delta time and every
// input event with the frame it reached the game in, and the digest of the end state the run left.
// docs/replay.md describes the text format, version 1, line by line.
//
// The reader takes outside input: a file that is not a recording of this version is refused with
// the line and what is wrong with it, never by an exception or a crash.
#pragma once

#include "engine/core/Input.h"
#include "host/DesktopHostOptions.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace replay {

// The input events of a recording (ReplayFile::Event). What the platform's events made of the pointer in one frame (kept for the frames where it
// differs from the frame before: a press, a release, a move).
struct Pointer {
    float x = 0, y = 0; // screen pixels, origin bottom-left
    bool held = false, pressed = false, released = false;
    bool operator==(const Pointer&) const = default;
};
struct Screen {
    int width = 0, height = 0;
    float pixelScale = 1;
    bool operator==(const Screen&) const = default;
};
struct Pause {
    bool paused = false; // the app went to the background (true) or came back
    bool operator==(const Pause&) const = default;
};
struct KeyPress {
    engine::Key key = engine::Key::None;
    bool operator==(const KeyPress&) const = default;
};
struct TextTyped {
    std::string utf8;
    bool operator==(const TextTyped&) const = default;
};

} // namespace replay

struct ReplayFile {
    static constexpr int Version = 1;
    // The most a reader accepts; recordings are a few kilobytes a minute.
    static constexpr size_t MaxBytes = 64u << 20;
    static constexpr uint64_t MaxFrames = uint64_t{1} << 31;

    // The options of the run, as far as they shape what happens in it.
    struct Options {
        int level = 0; // --level N (0: none)
        std::string openWindow;
        bool gallery = false;
        std::vector<std::string> press;
        std::string lang; // the locale the host reported ("en_US")
        host::AdFill ads = host::AdFill::Ready;
        double adSeconds = 5.0;
        double attributionDelay = 2.0;
        // The run kept its clocks to the frame clock (FrameClock: a headless player program's run):
        // frames behind a full-screen ad carry no time while the device clock goes on.
        bool frameClock = false;
        // The player program played the run (--autoplay); over the levels first to last, or 0 and 0
        // when it played the level of --level alone. A replay runs it again, watching only: its
        // looks at the board are ray casts, which the physics world answers after bringing moved
        // bodies up to date, so the replay looks where and when the run looked.
        bool player = false;
        int playerFirst = 0;
        int playerLast = 0;
        bool operator==(const Options&) const = default;
    };

    // Frames [first, first + count) each advanced by `seconds`.
    struct DeltaRun {
        uint64_t first = 1;
        uint64_t count = 0;
        float seconds = 0;
        bool operator==(const DeltaRun&) const = default;
    };

    using Pointer = replay::Pointer;
    using Screen = replay::Screen;
    using Pause = replay::Pause;
    using KeyPress = replay::KeyPress;
    using TextTyped = replay::TextTyped;
    using Input = std::variant<Pause, Screen, Pointer, KeyPress, TextTyped>;
    // One input event at the start of frame `frame`. Within a frame the events stand in the order
    // they are applied: pauses, the screen size, the pointer, then keys and text in typing order.
    struct Event {
        uint64_t frame = 1;
        Input input;
        bool operator==(const Event&) const = default;
    };

    uint32_t seed = 0;       // the game's shared random generator
    uint32_t serverSeed = 0; // reward ids and wheel sectors of the embedded server
    uint32_t hostSeed = 0;   // the desktop host's chance of an ad fill
    int64_t clockMs = 0;     // the device clock at the first frame (ms since 1970 UTC)
    int utcOffsetMinutes = 0;
    Options options;
    std::vector<DeltaRun> deltas;
    std::vector<Event> events;
    uint64_t frames = 0;               // frames the run lasted
    std::optional<std::string> digest; // of the end state, 64 hexadecimal digits

    bool operator==(const ReplayFile&) const = default;

    // The delta of frame `frame` (1-based), from the runs.
    float DeltaOf(uint64_t frame) const;
    // Adds a frame's delta, joining it to the last run when equal.
    void AddDelta(float seconds);
};

// Reads a recording; none, with `error` ("line 7: ..."), when the text is not one.
std::optional<ReplayFile> ParseReplayFile(std::string_view text, std::string& error);
// The recording as text; ParseReplayFile gives it back as it was.
std::string FormatReplayFile(const ReplayFile& file);

// Reads FILE; none, with `error` naming the file and what is wrong, when it cannot be read or is
// not a recording.
std::optional<ReplayFile> LoadReplayFile(const std::string& path, std::string& error);
// Writes FILE (through a temporary beside it, so a failed write keeps what stood there); false,
// with `error`, when it cannot.
bool SaveReplayFile(const ReplayFile& file, const std::string& path, std::string& error);

// The names keys have in a recording ("Enter", "F1"), and back.
std::string_view KeyName(engine::Key key);
std::optional<engine::Key> KeyFromName(std::string_view name);
