// The control data the demo window holds for its control TollamX1: every
// property in the state of a control just placed on the window.
#pragma once

namespace kestrava::demohost {

inline constexpr char kTollamX1StoredData[] = "KestravaControlData 1\nInterface ITollamX\nEnd\n";

}  // namespace kestrava::demohost
