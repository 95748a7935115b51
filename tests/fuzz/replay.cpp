// The replay file reader. Promises checked: a text is read or refused with a reason (never an
// exception); what is read is a recording a replay can run (delta times for every frame and no
// more, events in frame order within the run); and writing it back and reading that again gives
// the same recording, whose text is then the same again.
#include "tests/fuzz/FuzzSupport.h"

#include "app/ReplayFile.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::optional<ReplayFile> file = ParseReplayFile(fuzz::Text(data, size), error);
    if (!file) {
        FUZZ_CHECK(!error.empty(), "a refused recording without a reason");
        return 0;
    }
    uint64_t covered = 0;
    for (const ReplayFile::DeltaRun& run : file->deltas) {
        FUZZ_CHECK(run.first == covered + 1 && run.count > 0, "delta runs that leave a gap or overlap");
        FUZZ_CHECK(std::isfinite(run.seconds) && run.seconds >= 0, "a delta time that is not a time");
        covered += run.count;
    }
    FUZZ_CHECK(covered == file->frames, "delta times for " + std::to_string(covered) + " of " +
                                            std::to_string(file->frames) + " frames");
    uint64_t last = 1;
    for (const ReplayFile::Event& e : file->events) {
        FUZZ_CHECK(e.frame >= last && e.frame <= file->frames, "an event out of order or after the end");
        last = e.frame;
    }

    std::string written = FormatReplayFile(*file);
    std::optional<ReplayFile> again = ParseReplayFile(written, error);
    FUZZ_CHECK(again.has_value(), "its own text is refused: " + error + "\n" + written);
    FUZZ_CHECK(*again == *file, "written and read again it changed:\n" + written);
    FUZZ_CHECK(FormatReplayFile(*again) == written, "written twice it reads differently:\n" + written);
    return 0;
}
