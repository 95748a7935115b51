/*
 * Gathers facts about the machine and the process from SDL, the C library and small text files
 * under /etc, /proc and /sys. The helpers turn a missing file or field into an empty string or -1,
 * so a query needs no error path. The graphics entries come from what the GUI read at its start,
 * so query after that to have them filled.
 */
#include "engine/gui/SystemInfo.h"

#include "engine/gui/Gui.h"

#include <SDL2/SDL.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace engine {
namespace {

std::string Trim(std::string text) {
    // The quote counts as blank because os-release values may be quoted: "Name 12" in quotes comes
    // out bare.
    const char* blanks = " \t\r\n\"";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string ReadLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(line);
}

// The value after `key` and its separator on the first line that starts with `key`.
std::string Field(const char* path, const std::string& key, char separator) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        size_t at = line.find(separator, key.size());
        // Only blanks may stand between key and separator, so the key "model" does not match a
        // "model name" line.
        if (at != std::string::npos && Trim(line.substr(key.size(), at - key.size())).empty())
            return Trim(line.substr(at + 1));
    }
    return {};
}

// "12345 kB" -> bytes.
int64_t Kilobytes(const std::string& text) {
    std::istringstream in(text);
    int64_t kb = -1;
    return in >> kb ? kb * 1024 : -1;
}

std::string AppSpecificId(const std::string& machineId) {
    // Without this, every machine lacking an id would share the digest of the bare prefix.
    if (machineId.empty())
        return {};
    std::string input = "trayfall:" + machineId;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Sixteen of the 32 digest bytes give 32 hex digits; byte 0x3f becomes "3f".
    for (unsigned int i = 0; i < 16 && i < size; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

} // namespace

SystemInfo SystemInfo::Query() {
    SystemInfo info;
    std::string distribution = Field("/etc/os-release", "PRETTY_NAME", '=');
    utsname names{};
    if (uname(&names) == 0) {
        std::string kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
        info.operatingSystem = distribution.empty() ? kernel : distribution + " (" + kernel + ")";
    } else {
        info.operatingSystem = distribution;
    }
    info.systemMemoryMB = SDL_GetSystemRAM();
    info.processorType = Field("/proc/cpuinfo", "model name", ':');
    info.processorCount = SDL_GetCPUCount();

    const GuiRendererInfo& gl = Gui::RendererInfo();
    info.graphicsDeviceName = gl.renderer;
    if (!gl.version.empty())
        info.graphicsDeviceType = "OpenGL " + gl.version;
    info.graphicsMemoryMB = gl.videoMemoryMB;
    info.graphicsDeviceVendor = gl.vendor;
    info.graphicsDeviceID = ReadLine("/sys/class/drm/card0/device/device");
    info.graphicsDeviceVendorID = ReadLine("/sys/class/drm/card0/device/vendor");

    std::string maker = ReadLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadLine("/sys/devices/virtual/dmi/id/product_name");
    info.deviceModel = Trim(maker + " " + product);
    char host[256] = {};
    // One byte is held back from the zeroed buffer, so a truncated name is still terminated.
    if (gethostname(host, sizeof host - 1) == 0)
        info.deviceName = host;
    info.deviceType = "Desktop";
    info.deviceUniqueIdentifier = AppSpecificId(ReadLine("/etc/machine-id"));
    return info;
}

MemoryInfo MemoryInfo::Query() {
    MemoryInfo info;
    struct mallinfo2 heap = mallinfo2();
    // Blocks mapped on their own (hblkhd) lie outside the arena and are always in use, so they
    // count on both sides. Arena 10, mapped 4, in use 7 and free 3 give reserved 14, allocated 11,
    // unused 3.
    info.reserved = static_cast<int64_t>(heap.arena + heap.hblkhd);
    info.allocated = static_cast<int64_t>(heap.uordblks + heap.hblkhd);
    info.unused = static_cast<int64_t>(heap.fordblks);
    info.resident = Kilobytes(Field("/proc/self/status", "VmRSS", ':'));
    info.peakResident = Kilobytes(Field("/proc/self/status", "VmHWM", ':'));
    return info;
}

bool MemoryInfo::Trim() {
    return malloc_trim(0) == 1;
}

} // namespace engine
