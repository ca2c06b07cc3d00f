/*
 * Gathers facts about the machine from /proc, os-release, uname, sysconf, sysinfo and a
 * short-lived OpenGL context, and formats them as a CRLF-separated plain-text support report.
 * ReadSystemFacts fills each SystemFacts field on its own, and a field that could not be read
 * stays empty. BuildSupportReport then leaves out that field's block, except the graphics line,
 * which is always written. BuildSupportMailto wraps the subject and the report in a mailto link.
 */
#include "framework/SupportReport.h"

#include "framework/BuildConfig.h"

#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSysInfo>
#include <QUrl>

#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kDashes = QString(49, QLatin1Char('-'));
constexpr int kGraphicsLineLimit = 127;

// Any reason other than the two known ones gives an empty text after "Reason: ".
QString ReasonText(int reason)
{
    switch (reason) {
    case kReasonCustomerRequest: return QStringLiteral("customer request");
    case kReasonCriticalException: return QStringLiteral("critical exception - application terminated");
    default: return {};
    }
}

QByteArray ReadProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// "key : value" lines of the first block of a /proc file or "KEY=value" lines of os-release.
QString FieldOf(const QByteArray& text, const QByteArray& key, char separator)
{
    // With ':' the scan stops at the first blank line, which in /proc/cpuinfo ends the first
    // processor's block; os-release lines are read to the end.
    for (const QByteArray& line : text.split('\n')) {
        if (line.trimmed().isEmpty() && separator == ':')
            break;
        const int at = line.indexOf(separator);
        // The key is compared whole after trimming, so the "model name" line does not match a
        // lookup of "model".
        if (at < 0 || line.left(at).trimmed() != key)
            continue;
        QByteArray value = line.mid(at + 1).trimmed();
        // Matching quotes are removed from both ends: PRETTY_NAME="Debian GNU/Linux 12" gives
        // Debian GNU/Linux 12.
        if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')) && value.endsWith(value[0]))
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

std::optional<QString> ReadProcessor()
{
    const QByteArray cpuinfo = ReadProcFile(QStringLiteral("/proc/cpuinfo"));
    const QString arch = QSysInfo::currentCpuArchitecture();
    const QString vendor = FieldOf(cpuinfo, "vendor_id", ':');
    const QString family = FieldOf(cpuinfo, "cpu family", ':');
    QString model = FieldOf(cpuinfo, "model name", ':');
    if (model.isEmpty())
        model = FieldOf(cpuinfo, "Processor", ':');
    QString text;
    // Example with a family: "x86_64 Family 6 Model 158 Stepping 10, GenuineIntel (model name
    // text)".
    if (!family.isEmpty()) {
        text = arch + QStringLiteral(" Family ") + family + QStringLiteral(" Model ") + FieldOf(cpuinfo, "model", ':') +
               QStringLiteral(" Stepping ") + FieldOf(cpuinfo, "stepping", ':');
        if (!vendor.isEmpty())
            text += QStringLiteral(", ") + vendor;
        if (!model.isEmpty())
            text += QStringLiteral(" (") + model + QLatin1Char(')');
    } else if (!model.isEmpty()) {
        text = arch + QStringLiteral(", ") + model;
    } else if (!arch.isEmpty()) {
        text = arch;
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> ReadOsVersion()
{
    // /etc/os-release is read first, and /usr/lib/os-release only when the first gives no
    // PRETTY_NAME.
    QString name = FieldOf(ReadProcFile(QStringLiteral("/etc/os-release")), "PRETTY_NAME", '=');
    if (name.isEmpty())
        name = FieldOf(ReadProcFile(QStringLiteral("/usr/lib/os-release")), "PRETTY_NAME", '=');
    struct utsname uts {};
    QString kernel;
    if (::uname(&uts) == 0)
        kernel = QString::fromLocal8Bit(uts.sysname) + QLatin1Char(' ') + QString::fromLocal8Bit(uts.release) +
                 QLatin1Char(' ') + QString::fromLocal8Bit(uts.machine);
    if (name.isEmpty() && kernel.isEmpty())
        return std::nullopt;
    if (name.isEmpty())
        return kernel;
    if (kernel.isEmpty())
        return name;
    return name + QStringLiteral(", ") + kernel;
}

std::uint32_t ArchitectureCode(const QString& arch)
{
    if (arch == QLatin1String("x86_64"))
        return 9;
    if (arch == QLatin1String("i386"))
        return 0;
    if (arch == QLatin1String("arm64"))
        return 12;
    if (arch.startsWith(QLatin1String("arm")))
        return 5;
    if (arch == QLatin1String("ia64"))
        return 6;
    return 0xFFFF;
}

long ProcessorType(const QString& arch)
{
    if (arch == QLatin1String("x86_64"))
        return 8664;
    if (arch == QLatin1String("i386"))
        return 586;
    return 0;
}

std::optional<SystemFacts::Hardware> ReadHardware()
{
    SystemFacts::Hardware hardware;
    const QString arch = QSysInfo::currentCpuArchitecture();
    hardware.oemId = ArchitectureCode(arch);
    // sysconf returns -1 on failure, which the check below turns into a missing hardware block.
    hardware.processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    hardware.pageSize = ::sysconf(_SC_PAGESIZE);
    if (hardware.processors <= 0 || hardware.pageSize <= 0)
        return std::nullopt;
    // Allocation granularity is reported as the page size.
    hardware.allocationGranularity = hardware.pageSize;
    hardware.processorType = ProcessorType(arch);
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        // Only the first 64 processors fit in the mask; any beyond them are not recorded.
        for (int cpu = 0; cpu < 64; ++cpu) {
            if (CPU_ISSET(cpu, &set))
                hardware.activeProcessorMask |= std::uint64_t(1) << cpu;
        }
    }
    return hardware;
}

std::optional<SystemFacts::Memory> ReadMemory()
{
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return std::nullopt;
    SystemFacts::Memory memory;
    // A mem_unit of 0 is treated as 1, so the byte counts are not zeroed.
    const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    memory.totalBytes = std::uint64_t(info.totalram) * unit;
    // What a program can still get, caches included, as the kernel estimates it.
    bool ok = false;
    const QString available = FieldOf(ReadProcFile(QStringLiteral("/proc/meminfo")), "MemAvailable", ':');
    // The meminfo value reads like "123456 kB"; its first word, 123456, times 1024 gives 126418944
    // bytes.
    const qulonglong kb = available.section(QLatin1Char(' '), 0, 0).toULongLong(&ok);
    // Without a readable MemAvailable the kernel's free-memory count is used instead.
    memory.availableBytes = ok ? std::uint64_t(kb) * 1024 : std::uint64_t(info.freeram) * unit;
    return memory;
}

std::optional<QString> ReadOpenGl()
{
    // An OpenGL context needs a GUI application; under a plain QCoreApplication the fact stays
    // empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    QOpenGLContext context;
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    QOpenGLFunctions* gl = context.functions();
    const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
    QString text;
    // A context that gives no version text yields "", which GraphicsLine reports as an unknown
    // version.
    if (version && *version) {
        text = QString::fromLatin1(version);
        if (renderer && *renderer)
            text += QStringLiteral(", ") + QString::fromLatin1(renderer);
    }
    context.doneCurrent();
    return text;
}

QString GraphicsLine(const std::optional<QString>& openGl)
{
    QString line;
    if (!openGl)
        line = QStringLiteral("OpenGL not available");
    else if (openGl->isEmpty())
        line = QStringLiteral("Unknown version of OpenGL installed");
    else
        line = QStringLiteral("OpenGL %1 installed").arg(*openGl);
    // The whole line, prefix included, is cut to 127 characters.
    return line.left(kGraphicsLineLimit);
}

} // namespace

SystemFacts ReadSystemFacts()
{
    SystemFacts facts;
    facts.processor = ReadProcessor();
    facts.osVersion = ReadOsVersion();
    facts.hardware = ReadHardware();
    facts.memory = ReadMemory();
    facts.openGl = ReadOpenGl();
    return facts;
}

QString SupportSubject()
{
    return QStringLiteral("Support ") + QStringLiteral(PALLENDO_PRODUCT_TITLE) + QStringLiteral(" -- ") +
           QStringLiteral(PALLENDO_SITE_NAME);
}

QString BuildSupportReport(int reason) { return BuildSupportReport(reason, ReadSystemFacts()); }

QString BuildSupportReport(int reason, const SystemFacts& facts)
{
    QString report = QStringLiteral("Reason: ") + ReasonText(reason);
    report += kCrLf + kCrLf + QStringLiteral("Request:") + kCrLf + QStringLiteral("Please write text here!!!") + kCrLf;
    report += kCrLf + kCrLf + kCrLf + QString(70, QLatin1Char('=')) + kCrLf + kCrLf;
    report += QStringLiteral("Additional information:") + kCrLf + kCrLf;
    report += QStringLiteral("Application: ") + QStringLiteral(PALLENDO_PRODUCT_TITLE) + kCrLf;
    report += QStringLiteral("Application version info: ") +
              QStringLiteral(PALLENDO_VERSION_TEXT).replace(QLatin1Char(','), QLatin1Char('.')) + kCrLf;

    if (facts.processor)
        report += QStringLiteral("Processor identifier: ") + *facts.processor + kCrLf;
    if (facts.osVersion)
        report += QStringLiteral("OS version info: ") + *facts.osVersion + kCrLf + kCrLf;

    if (const auto& h = facts.hardware) {
        report += QStringLiteral("Hardware information: ") + kCrLf + kDashes + kCrLf;
        report += QStringLiteral("OEM ID: %1").arg(h->oemId) + kCrLf;
        report += QStringLiteral("Number of processors: %1").arg(h->processors) + kCrLf;
        report += QStringLiteral("Page size: %1").arg(h->pageSize) + kCrLf;
        report += QStringLiteral("Allocation granularity: %1").arg(h->allocationGranularity) + kCrLf;
        report += QStringLiteral("Processor type: %1").arg(h->processorType) + kCrLf;
        report += QStringLiteral("Active processor mask: %1").arg(h->activeProcessorMask) + kCrLf;
        report += kDashes + kCrLf;
    }

    if (const auto& m = facts.memory) {
        // Integer division rounds down to whole megabytes: 8589934592 bytes gives 8192 Mb.
        constexpr std::uint64_t kMb = 1048576;
        report += QStringLiteral("Total physical memory: %1 Mb").arg(m->totalBytes / kMb) + kCrLf;
        report += QStringLiteral("Free physical memory: %1 Mb").arg(m->availableBytes / kMb) + kCrLf;
    }

    // Unlike the other blocks, the graphics line is always written, with its own text for each
    // case.
    report += GraphicsLine(facts.openGl) + kCrLf + kDashes + kCrLf;
    return report;
}

QString BuildSupportMailto(int reason) { return BuildSupportMailto(reason, ReadSystemFacts()); }

QString BuildSupportMailto(int reason, const SystemFacts& facts)
{
    // Every field is percent-encoded, so nothing in the report can add or
    // change a field of the link.
    const QByteArray subject = QUrl::toPercentEncoding(SupportSubject());
    const QByteArray body = QUrl::toPercentEncoding(BuildSupportReport(reason, facts));
    return QStringLiteral("mailto:") + QStringLiteral(PALLENDO_SUPPORT_ADDRESS) + QStringLiteral("?subject=") +
           QString::fromLatin1(subject) + QStringLiteral("&body=") + QString::fromLatin1(body);
}
