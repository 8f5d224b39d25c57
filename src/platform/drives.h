#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// One line of the mount table, with the octal escapes of its fields undone.
struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string type;
};

// Parses the text of /proc/self/mounts. Lines with fewer than three fields
// are skipped.
std::vector<MountEntry> parseMountTable(const std::string& text);

// Undoes the "\ooo" escapes the kernel writes for blanks, tabs, newlines and
// backslashes in mount table fields.
std::string unescapeMountField(const std::string& field);

// False for the kernel's pseudo file systems (proc, sysfs, cgroup, devtmpfs
// and the like), whose mount points hold no files a user would encode.
bool holdsFiles(const std::string& type);

// What building the drive list asks of the system; tests give their own.
struct DriveProbe {
    // True when the device reports a removable medium.
    std::function<bool(const std::string& device)> isRemovableDevice;
    // True when the path is a directory (a bind-mounted file is no drive).
    std::function<bool(const std::string& path)> isDirectory;
};

// One entry of a drive and path box's list.
struct Drive {
    std::string mountPoint;
    std::string entry;  // the text the list shows
    bool removable = false;
};

struct DriveList {
    std::vector<Drive> drives;  // path order, "/" first
    int current = -1;           // index of the drive that holds the current directory
    // The current drive's entry: the start directory of a panel that has none.
    std::string currentEntry() const;
};

// Builds the list from a mount table: one drive per mount point that holds
// files and does not lie inside a pseudo file system's mount (the last mount
// on a point hides the earlier ones), in byte order of
// the mount points. The current drive is the one whose mount point is the
// longest prefix of the current directory; its entry is the current
// directory, every other drive's entry its mount point. Removable drives show
// their mount point only. An empty current directory (it could not be read)
// gives the current drive its mount point.
DriveList buildDriveList(const std::vector<MountEntry>& mounts, const std::string& currentDirectory,
                         const DriveProbe& probe);

// True when the mount point is /media, /run/media or /mnt or lies below one.
bool isRemovableMountPoint(const std::string& mountPoint);

// The probe that asks the running system: the block device's "removable"
// attribute in sysfs (/sys/dev/block/MAJOR:MINOR, a partition taking its
// disk's), and stat for directories.
DriveProbe systemDriveProbe();

// The drive list of the running system, from /proc/self/mounts and the
// process's current directory.
DriveList readDriveList();

} // namespace platform
