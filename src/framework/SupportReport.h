#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Why the user writes to support.
enum SupportReason : int {
    kReasonCustomerRequest = 0,
    kReasonCriticalException = 1,
};

// What the report tells of the machine. A fact that could not be read is
// empty, and its block is left out of the report.
struct SystemFacts {
    std::optional<QString> processor; // "GenuineIntel Family 6 Model 158 Stepping 10 ..."
    std::optional<QString> osVersion; // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64"
    struct Hardware {
        // The processor architecture in the numbering the support team's tools
        // know (0 x86, 5 ARM, 9 x64, 12 ARM64).
        std::uint32_t oemId = 0;
        long processors = 0;
        long pageSize = 0;
        // Memory is mapped page by page here.
        long allocationGranularity = 0;
        // 586 for x86, 8664 for x64, 0 for other processors.
        long processorType = 0;
        // The processors this program may run on, one bit each (the first 64).
        std::uint64_t activeProcessorMask = 0;
    };
    std::optional<Hardware> hardware;
    struct Memory {
        std::uint64_t totalBytes = 0;
        std::uint64_t availableBytes = 0;
    };
    std::optional<Memory> memory;
    // The graphics line in place of the DirectX one: empty when no OpenGL
    // context can be made, "" when it gives no version, else the version and
    // renderer text.
    std::optional<QString> openGl;
};

// The machine this program runs on. Needs the user-interface thread for the graphics line.
SystemFacts ReadSystemFacts();

// The plain-text report on the machine that every support letter carries.
QString BuildSupportReport(int reason);
QString BuildSupportReport(int reason, const SystemFacts& facts);
// The support letter as a mailto link with the report as its body.
QString BuildSupportMailto(int reason);
QString BuildSupportMailto(int reason, const SystemFacts& facts);
// "Support Orvo Pallendo -- <site>": the subject of every support letter.
QString SupportSubject();
