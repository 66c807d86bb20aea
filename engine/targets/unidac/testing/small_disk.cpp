/*
 * Mounts a size-limited tmpfs over a temporary folder and detaches it before that folder is
 * removed.
 */
#include "engine/targets/unidac/testing/small_disk.h"

#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace kestrava::unitest {

SmallDisk::SmallDisk(int kilobytes) {
    if (!dir_.isValid()) {
        return;
    }
    const QByteArray path = QFile::encodeName(dir_.path());
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    // Without the right to mount, this stays false and path() is an ordinary folder with no size
    // limit.
    mounted_ =
        mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_) {
        // MNT_DETACH lets the unmount succeed even while a process still has files open there.
        umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
}

bool SmallDisk::giveTo(const char* user) const {
    const passwd* p = getpwnam(user);
    return p && chown(QFile::encodeName(dir_.path()).constData(), p->pw_uid, p->pw_gid) == 0;
}

}  // namespace kestrava::unitest
