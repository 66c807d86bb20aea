// A user configuration folder of a test's own, so the key file of the
// protected secrets is made new: XDG_CONFIG_HOME names a temporary folder
// for the object's lifetime and its old value afterwards.
//
// Threading: one per process at a time; construct on the test's thread.
#pragma once

#include <QTemporaryDir>

#include "testing/scoped_env.h"

namespace kestrava::testing {

class TemporaryConfigHome {
  public:
    TemporaryConfigHome() : configHome_("XDG_CONFIG_HOME", home_.path().toUtf8()) {}
    TemporaryConfigHome(const TemporaryConfigHome&) = delete;
    TemporaryConfigHome& operator=(const TemporaryConfigHome&) = delete;

    bool isValid() const { return home_.isValid(); }
    QString path() const { return home_.path(); }

  private:
    QTemporaryDir home_;
    ScopedEnv configHome_;
};

}  // namespace kestrava::testing
