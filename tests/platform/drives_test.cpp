#include "platform/drives.h"

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

using namespace platform;

namespace {

// A mount table as a desktop with a USB stick and a card reader shows it,
// with the pseudo file systems the kernel mounts everywhere.
const char* const fakeTable =
    "sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
    "udev /dev devtmpfs rw,nosuid,relatime 0 0\n"
    "devpts /dev/pts devpts rw,nosuid,noexec,relatime 0 0\n"
    "tmpfs /run tmpfs rw,nosuid,nodev,noexec,relatime 0 0\n"
    "/dev/sda2 / ext4 rw,relatime 0 0\n"
    "securityfs /sys/kernel/security securityfs rw 0 0\n"
    "tmpfs /sys/fs/cgroup tmpfs rw 0 0\n"
    "cgroup2 /sys/fs/cgroup/unified cgroup2 rw 0 0\n"
    "tmpfs /dev/shm tmpfs rw 0 0\n"
    "/dev/sda3 /boot ext4 rw 0 0\n"
    "/dev/sda1 /boot/efi vfat rw 0 0\n"
    "systemd-1 /proc/sys/fs/binfmt_misc autofs rw 0 0\n"
    "mqueue /dev/mqueue mqueue rw 0 0\n"
    "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
    "/dev/mmcblk0p1 /srv/card ext4 rw 0 0\n"
    "/dev/sda4 /home ext4 rw 0 0\n"
    "/dev/sda2 /etc/hosts ext4 rw 0 0\n"
    "/dev/sda5 /scratch ext4 rw 0 0\n"
    "proc /scratch proc rw 0 0\n"
    "server:/export /net/a\\011b nfs4 rw 0 0\n";

DriveProbe fakeProbe()
{
    DriveProbe probe;
    probe.isRemovableDevice = [](const std::string& device) { return device == "/dev/mmcblk0p1"; };
    probe.isDirectory = [](const std::string& path) { return path != "/etc/hosts"; };
    return probe;
}

std::vector<std::string> mountPoints(const DriveList& list)
{
    std::vector<std::string> points;
    for (const auto& drive : list.drives)
        points.push_back(drive.mountPoint);
    return points;
}

} // namespace

TEST(DriveList, KeepsFileSystemsThatHoldFilesInPathOrder)
{
    const auto list = buildDriveList(parseMountTable(fakeTable), "/home/ann", fakeProbe());
    // Pseudo file systems and what is mounted inside them, a bind-mounted
    // file and a point hidden by a later proc mount are gone; "\040" and
    // "\011" are a blank and a tab.
    const std::vector<std::string> expected = {
        "/", "/boot", "/boot/efi", "/home", "/media/ann/USB STICK", "/net/a\tb", "/run", "/srv/card",
    };
    EXPECT_EQ(mountPoints(list), expected);

    std::set<std::string> removable;
    for (const auto& drive : list.drives)
        if (drive.removable)
            removable.insert(drive.mountPoint);
    EXPECT_EQ(removable, (std::set<std::string>{"/media/ann/USB STICK", "/srv/card"}));
}

TEST(DriveList, CurrentDriveAndEntries)
{
    struct Case {
        std::string cwd;
        std::string currentMount;
        std::string currentEntry;
    };
    const Case cases[] = {
        {"/", "/", "/"},
        {"/var/log", "/", "/var/log"},
        {"/bootstrap", "/", "/bootstrap"},           // a prefix only at a component boundary
        {"/boot/efi/EFI", "/boot/efi", "/boot/efi/EFI"},  // the longest mount point wins
        {"/boot", "/boot", "/boot"},
        {"/media/ann/USB STICK/photos", "/media/ann/USB STICK", "/media/ann/USB STICK"},  // removable: root only
        {"/srv/card/dcim", "/srv/card", "/srv/card"},
        {"/scratch/x", "/", "/scratch/x"},           // its own mount is hidden by proc
        {"", "/", "/"},                              // the current directory could not be read
    };
    const auto mounts = parseMountTable(fakeTable);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd);
        const auto list = buildDriveList(mounts, c.cwd, fakeProbe());
        ASSERT_GE(list.current, 0);
        EXPECT_EQ(list.drives[static_cast<std::size_t>(list.current)].mountPoint, c.currentMount);
        EXPECT_EQ(list.currentEntry(), c.currentEntry);
        // Every other drive shows its mount point.
        for (std::size_t i = 0; i < list.drives.size(); ++i) {
            if (static_cast<int>(i) != list.current) {
                EXPECT_EQ(list.drives[i].entry, list.drives[i].mountPoint);
            }
        }
    }
}

TEST(DriveList, RemovableMountPointsAndEscapes)
{
    EXPECT_TRUE(isRemovableMountPoint("/mnt"));
    EXPECT_TRUE(isRemovableMountPoint("/run/media/ann/disk"));
    EXPECT_TRUE(isRemovableMountPoint("/media/cd"));
    EXPECT_FALSE(isRemovableMountPoint("/mntx"));
    EXPECT_FALSE(isRemovableMountPoint("/run"));
    EXPECT_FALSE(isRemovableMountPoint("/home/mnt"));

    EXPECT_EQ(unescapeMountField("a\\040b\\134c\\012"), "a b\\c\n");
    EXPECT_EQ(unescapeMountField("a\\04"), "a\\04");   // too short to be an escape
    EXPECT_EQ(unescapeMountField("a\\09x"), "a\\09x");  // 9 is no octal digit
    EXPECT_TRUE(parseMountTable("\n  \nonly two\n").empty());
}

TEST(DriveList, TheRunningSystemHasARoot)
{
    const auto list = readDriveList();
    ASSERT_FALSE(list.drives.empty());
    EXPECT_EQ(list.drives.front().mountPoint, "/");
    ASSERT_GE(list.current, 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(list.currentEntry(), list.drives[static_cast<std::size_t>(list.current)].removable
                                       ? list.drives[static_cast<std::size_t>(list.current)].mountPoint
                                       : std::string(cwd));
}
