/*
 * Limits repeated error lines by counting each distinct text under one mutex, with Error and Flush
 * both sending held-back counts through TellLocked.
 */
#include "reader/sources/listeners/peer_error_log.h"

#include "reader/reader_messages.h"

namespace kestrava::listeners {

TPeerErrorLog::TPeerErrorLog(Write write, std::chrono::milliseconds interval)
    : write_(std::move(write)), interval_(interval) {}

// Call with mutex_ held.
void TPeerErrorLog::TellLocked(const QString& text, Seen& s) {
    write_(ReaderMessages::RepeatedPeerError(text, s.untold));
    s.untold = 0;
    s.told = std::chrono::steady_clock::now();
}

void TPeerErrorLog::Error(const QString& text) {
    std::lock_guard lock(mutex_);
    Seen& s = seen_[text];
    if (++s.total <= kInFull) {
        write_(text);
        s.told = std::chrono::steady_clock::now();
        return;
    }
    ++s.untold;
    // Measured from the last line written: errors 6 to 9 within the interval raise untold to 4,
    // and a tenth after it writes one line with the count 5.
    if (std::chrono::steady_clock::now() - s.told >= interval_) {
        TellLocked(text, s);
    }
}

void TPeerErrorLog::Flush() {
    std::lock_guard lock(mutex_);
    for (auto it = seen_.begin(); it != seen_.end(); ++it) {
        if (it->untold > 0) {
            TellLocked(it.key(), *it);
        }
    }
    // Totals go too, so a text seen again later is written in full at first.
    seen_.clear();
}

}  // namespace kestrava::listeners
