/*
 * Builds the drive list of a path box from the mount table. readDriveList reads /proc/self/mounts,
 * and parseMountTable splits and unescapes its lines. buildDriveList keeps the mount points that
 * hold files and asks a DriveProbe whether each is a directory and on a removable device. It then
 * picks the current drive from the current directory. The probe is passed in, so buildDriveList
 * can run on a made-up table with made-up answers; systemDriveProbe asks stat and sysfs.
 */
#include "platform/drives.h"

#include "platform/currentdirectory.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// True when path is prefix itself or lies below it.
bool pathWithin(const std::string& path, const std::string& prefix)
{
    // Every absolute path lies below "/". The general test would fail here, since it looks for a
    // second '/' after the prefix.
    if (prefix == "/")
        return !path.empty() && path[0] == '/';
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    // The next character must be a separator, so prefix "/media" accepts "/media/usb" but not
    // "/media2".
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened gives an empty string, which parses to no mounts.
    content << in.rdbuf();
    return content.str();
}

// sysfs says "1" in a disk's "removable" attribute; a partition has none of
// its own and takes its disk's.
bool sysfsSaysRemovable(const std::string& deviceDir)
{
    auto attribute = [](const std::string& file) {
        std::ifstream in(file);
        char c = 0;
        // A missing or empty attribute file gives nullopt, so the caller can fall back to the
        // disk.
        return in.get(c) ? std::optional<bool>(c == '1') : std::nullopt;
    };
    if (auto own = attribute(deviceDir + "/removable"))
        return *own;
    struct stat st;
    // A device directory with a "partition" file is a partition; its disk is the parent directory
    // in sysfs. A disk without the attribute counts as not removable.
    if (::stat((deviceDir + "/partition").c_str(), &st) == 0) {
        const auto slash = deviceDir.rfind('/');
        if (slash != std::string::npos && slash > 0)
            return attribute(deviceDir.substr(0, slash) + "/removable").value_or(false);
    }
    return false;
}

} // namespace

std::string unescapeMountField(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is an escape. For example, "\040"
        // becomes a blank (32). A backslash that lacks three digits after it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 511, so only the low byte is kept: "\777" gives 0xFF.
            out += static_cast<char>(value & 0xFF);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<MountEntry> parseMountTable(const std::string& text)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        // Fields are split at whitespace, which works because the kernel escapes blanks inside
        // fields. Fields after the third are ignored.
        if (!(fields >> device >> mountPoint >> type))
            continue;
        mounts.push_back({unescapeMountField(device), unescapeMountField(mountPoint), unescapeMountField(type)});
    }
    return mounts;
}

bool holdsFiles(const std::string& type)
{
    // Kernel interfaces and device-node trees. tmpfs, ramfs, overlay, fuse
    // file systems and every disk or network file system hold files.
    static constexpr std::array<std::string_view, 25> pseudo = {
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "mqueue",
        "debugfs", "tracefs", "securityfs", "pstore", "bpf", "autofs", "fusectl",
        "configfs", "hugetlbfs", "binfmt_misc", "nsfs", "rpc_pipefs", "efivarfs",
        "selinuxfs", "smackfs", "nfsd", "cpuset", "xenfs",
    };
    // A type not in the table, known or not, counts as holding files.
    return std::find(pseudo.begin(), pseudo.end(), type) == pseudo.end();
}

bool isRemovableMountPoint(const std::string& mountPoint)
{
    // pathWithin keeps look-alikes such as "/mnt2" or "/media-old" out.
    return pathWithin(mountPoint, "/media") || pathWithin(mountPoint, "/run/media")
        || pathWithin(mountPoint, "/mnt");
}

std::string DriveList::currentEntry() const
{
    // current stays -1 when no drive holds the current directory, and then the entry is empty.
    if (current < 0 || current >= static_cast<int>(drives.size()))
        return {};
    return drives[static_cast<std::size_t>(current)].entry;
}

DriveList buildDriveList(const std::vector<MountEntry>& mounts, const std::string& currentDirectory,
                         const DriveProbe& probe)
{
    // A later mount on the same point hides the earlier one.
    std::map<std::string, const MountEntry*> top;
    // Mount points that are not absolute are skipped. The table lists mounts in order, so each
    // later entry overwrites the map slot of the earlier one on the same point.
    for (const auto& mount : mounts) {
        if (!mount.mountPoint.empty() && mount.mountPoint[0] == '/')
            top[mount.mountPoint] = &mount;
    }

    // What the kernel mounts inside its own interfaces (a tmpfs under
    // /sys/fs/cgroup, /dev/shm under /dev) belongs to them, not to the user.
    std::vector<std::string> pseudoPoints;
    for (const auto& [mountPoint, mount] : top) {
        // "/" is kept out even when its type is a pseudo one, because every mount point lies
        // within "/" and would be hidden.
        if (!holdsFiles(mount->type) && mountPoint != "/")
            pseudoPoints.push_back(mountPoint);
    }
    auto insidePseudo = [&pseudoPoints](const std::string& mountPoint) {
        return std::any_of(pseudoPoints.begin(), pseudoPoints.end(), [&mountPoint](const std::string& point) {
            return pathWithin(mountPoint, point);
        });
    };

    DriveList list;
    // std::map orders by char_traits<char>, which compares bytes as unsigned
    // values: path order, with "/" first.
    for (const auto& [mountPoint, mount] : top) {
        // Example: /dev/shm is a tmpfs, but it lies inside the devtmpfs mount at /dev and is
        // dropped.
        if (!holdsFiles(mount->type) || insidePseudo(mountPoint))
            continue;
        // A probe without a function skips that test: every point counts as a directory and no
        // device as removable.
        if (probe.isDirectory && !probe.isDirectory(mountPoint))
            continue;
        Drive drive;
        drive.mountPoint = mountPoint;
        drive.entry = mountPoint;
        drive.removable = isRemovableMountPoint(mountPoint)
            || (probe.isRemovableDevice && probe.isRemovableDevice(mount->device));
        list.drives.push_back(std::move(drive));
    }

    // Without a current directory the root's drive is the current one.
    const std::string where = currentDirectory.empty() ? std::string("/") : currentDirectory;
    std::size_t longest = 0;
    for (std::size_t i = 0; i < list.drives.size(); ++i) {
        const auto& point = list.drives[i].mountPoint;
        // Longest prefix wins. With the current directory "/home/u/x" and drives "/" and "/home",
        // both match and "/home" becomes current.
        if (pathWithin(where, point) && (list.current < 0 || point.size() > longest)) {
            list.current = static_cast<int>(i);
            longest = point.size();
        }
    }
    if (list.current >= 0) {
        auto& drive = list.drives[static_cast<std::size_t>(list.current)];
        // A removable drive keeps its mount point as its entry, and so does every drive when the
        // current directory could not be read.
        if (!drive.removable && !currentDirectory.empty())
            drive.entry = currentDirectory;
    }
    return list;
}

DriveProbe systemDriveProbe()
{
    DriveProbe probe;
    probe.isDirectory = [](const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    probe.isRemovableDevice = [](const std::string& device) {
        // Follows /dev/disk/by-* links and device-mapper names alike: the
        // device number leads to the device's directory in sysfs.
        struct stat st;
        // stat follows links, so /dev/disk/by-* names and device-mapper links reach the block
        // device they name; anything that is not a block device is not removable.
        if (device.empty() || device[0] != '/' || ::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
            return false;
        const std::string link = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":"
            + std::to_string(minor(st.st_rdev));
        char resolved[PATH_MAX];
        // realpath resolves the /sys/dev/block link to the device's directory under /sys/devices,
        // where a partition's parent directory is its disk.
        if (!::realpath(link.c_str(), resolved))
            return false;
        return sysfsSaysRemovable(resolved);
    };
    return probe;
}

DriveList readDriveList()
{
    return buildDriveList(parseMountTable(readWholeFile("/proc/self/mounts")), currentDirectory(),
                          systemDriveProbe());
}

} // namespace platform
