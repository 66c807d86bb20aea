// One-time set-up of libgcrypt for the library's digests and ciphers.
//
// Threading: safe from any thread; the set-up runs once.
#pragma once

namespace kestrava {

// Initialises libgcrypt unless the host has done so already.
void InitGcrypt();

}  // namespace kestrava
