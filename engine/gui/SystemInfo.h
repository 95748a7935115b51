// What the developer tools show of the device and of this process: the machine, its processor,
// memory and graphics, and the process's own memory. Read on demand from the platform (SDL, the
// C library and Linux's /proc and /sys); an item the platform does not tell is empty or -1.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

struct SystemInfo {
    std::string operatingSystem;      // distribution and kernel
    int systemMemoryMB = -1;
    std::string processorType;
    int processorCount = -1;
    std::string graphicsDeviceName;   // the GL renderer (needs the GUI's context)
    std::string graphicsDeviceType;   // the graphics interface and its version
    int graphicsMemoryMB = -1;
    std::string graphicsDeviceID;     // PCI device id of the first display card, "0x...."
    std::string graphicsDeviceVendor;
    std::string graphicsDeviceVendorID; // PCI vendor id
    std::string deviceModel;          // maker and product of the machine
    std::string deviceName;           // host name
    std::string deviceType;           // "Desktop" (the phone build reports "Handheld")
    // Stable per machine and per program: a digest of the machine id with the program's name, so
    // the machine id itself is never shown.
    std::string deviceUniqueIdentifier;

    static SystemInfo Query();
};

// Bytes of this process.
struct MemoryInfo {
    int64_t reserved = -1;  // the allocator's heap, in use or free
    int64_t allocated = -1; // handed out by the allocator
    int64_t unused = -1;    // reserved but not handed out
    int64_t resident = -1;  // resident set
    int64_t peakResident = -1;

    static MemoryInfo Query();
    // Gives the allocator's unused memory back to the system; true when some was returned.
    static bool Trim();
};

} // namespace engine
