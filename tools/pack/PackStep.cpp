/*
 * Holds the name-to-step registry that static registrars fill during start-up, and a file writer
 * that compares bytes before it truncates anything.
 */
#include "tools/pack/PackStep.h"

#include <fstream>
#include <ostream>
#include <sstream>

namespace pack {

std::map<std::string, PackStepInfo>& PackSteps() {
    // Built on the first call, so registrars in different source files can run in any order.
    static std::map<std::string, PackStepInfo> steps;
    return steps;
}

PackStepRegistrar::PackStepRegistrar(const std::string& name, std::string description, PackStepFn run) {
    PackSteps()[name] = {std::move(description), std::move(run)};
}

bool WriteIfChanged(const std::filesystem::path& file, const std::string& bytes, std::ostream& err) {
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream old;
            old << in.rdbuf();
            if (old.str() == bytes) return true;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a late failure such as a full disk shows in the state tested
    // next.
    out.close();
    if (!out) {
        err << "trayfall-pack: cannot write " << file.string() << "\n";
        return false;
    }
    return true;
}

} // namespace pack
