// Answers the next modal dialog of a test: once a window shows and a new
// modal window is then active (the one a later exec() opens), runs `answer`
// on it from the event loop, for example a QTest key click on Esc. Answers
// armed together take the dialogs in the order they were armed. Fails the
// test when no new modal window appears within `timeoutMs`, a bound for a
// machine far slower than any the tests run on.
//
// Threading: main thread only; call before the code that opens the dialog.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

namespace kestrava::testing {

// The returned flag turns true once `answer` ran.
std::shared_ptr<bool> AnswerNextModal(std::function<void(QWidget*)> answer,
                                      int timeoutMs = 120000);

// Drops the answers still waiting for their dialog. The UI test main calls it
// when a test ends: an answer whose dialog never came would otherwise answer
// a later test's dialog, with the references of a test that is gone.
void DisarmModalAnswers();

}  // namespace kestrava::testing
