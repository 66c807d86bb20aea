// A small file system of its own for tests of a full disk: a tmpfs of a
// few hundred kilobytes mounted on a new folder (which needs root, as CI
// runs), unmounted again by the destructor.
//
// Threading: one thread.
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kestrava::unitest {

class SmallDisk {
  public:
    // Mounts a tmpfs of `kilobytes`; mounted() tells whether it worked.
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // The mounted folder.
    QString path() const { return dir_.path(); }
    // Gives the folder to `user` (the PostgreSQL server's, for a
    // tablespace); false when there is no such user.
    bool giveTo(const char* user) const;

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace kestrava::unitest
