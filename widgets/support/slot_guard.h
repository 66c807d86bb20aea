// Event handlers of the windows run inside a guard: an exception never leaves
// an event handler (Qt would abort); it is shown as one error box with its
// message through the prompter instead.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace kestrava::shell {

// The text an error box shows for the exception in flight (call inside a
// catch block).
QString CurrentExceptionMessage();

// Shows the exception in flight as an error box (call inside a catch block).
void ShowCurrentException();

// Runs `action`; an exception is shown as an error box. Returns whether the
// action ended without one.
template <typename F>
bool Guarded(F&& action) {
    try {
        std::forward<F>(action)();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

// `action` wrapped for connect() to a signal whose arguments it does not
// take (a button's or action's checked flag): the slot runs it inside
// Guarded().
template <typename F>
auto GuardAction(F action) {
    return [action = std::move(action)] { Guarded(action); };
}

// `action` wrapped for connect(): the slot runs it inside Guarded().
template <typename F>
auto GuardSlot(F action) {
    return [action = std::move(action)](auto&&... args) {
        Guarded([&] { action(std::forward<decltype(args)>(args)...); });
    };
}

}  // namespace kestrava::shell
