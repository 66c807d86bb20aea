/*
 * Rethrows the exception in flight to read its text by type, then shows that through ShowError().
 */
#include "widgets/support/slot_guard.h"

#include "platform/rtl/exception.h"
#include "widgets/support/prompter.h"

namespace kestrava::shell {

QString CurrentExceptionMessage() {
    try {
        // Without an exception in flight this ends the program.
        throw;
    } catch (const rtl::Exception& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ShowCurrentException() {
    ShowError(CurrentExceptionMessage());
}

}  // namespace kestrava::shell
