// Answers the next modal dialog of a test: arms a check that waits for a new
// modal window to appear in the event loop (the one a later exec() opens)
// and runs `answer` on it, for example a QTest key click on Esc. Fails the
// test when no new modal window appears within `timeoutMs`.
//
// Threading: main thread only; call before the code that opens the dialog.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace kestrava::testing {

// The returned flag turns true once `answer` ran.
std::shared_ptr<bool> AnswerNextModal(std::function<void(QWidget*)> answer,
                                      int timeoutMs = 5000);

// Drops the answers still waiting for their dialog. The UI test main calls it
// when a test ends: an answer whose dialog never came would otherwise answer
// a later test's dialog, with the references of a test that is gone.
void DisarmModalAnswers();

}  // namespace kestrava::testing
