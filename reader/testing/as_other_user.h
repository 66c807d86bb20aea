// TAsOtherUser: runs the scope as the user "nobody" when the test runs as
// root, so that file modes apply (root reads any file). Only the effective
// user changes; the real and saved ones stay root, so the scope's end takes
// root back. As another user it does nothing: the modes already apply.
//
// Threading: changes the whole process; use it where no other thread of the
// test touches files.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kestrava::testing {

class TAsOtherUser {
  public:
    TAsOtherUser() { Become(); }
    ~TAsOtherUser() {
        if (switched_) {
            EXPECT_EQ(::seteuid(0), 0);
            EXPECT_EQ(::setegid(0), 0);
        }
    }
    TAsOtherUser(const TAsOtherUser&) = delete;
    TAsOtherUser& operator=(const TAsOtherUser&) = delete;

  private:
    void Become() {
        if (::geteuid() != 0) {
            return;
        }
        const passwd* pw = ::getpwnam("nobody");
        ASSERT_NE(pw, nullptr) << "no user nobody";
        ASSERT_EQ(::setegid(pw->pw_gid), 0);
        ASSERT_EQ(::seteuid(pw->pw_uid), 0);
        switched_ = true;
    }

    bool switched_ = false;
};

}  // namespace kestrava::testing
