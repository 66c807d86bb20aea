// The texts of the Slemma client.
#pragma once

namespace kestrava::slemma::messages {

inline constexpr const char kNoApplication[] = "Slemma application id and key are not set";

}  // namespace kestrava::slemma::messages
