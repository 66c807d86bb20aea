// The import engine's start-up: the function sets that job expressions call,
// registered once per process on the interpreter's shared adapter in this
// order: System, SysUtils, Math, then the script function library (which so
// serves the names it shares with them); and the metadata module as the
// data reader's table lister.
//
// The control library calls it when it is loaded; every job driver calls it
// too, so a host that creates a driver first gets the same sets. It must run
// before the first expression of the process is parsed (that seals the
// adapter); once sealed, the adapter is left as it is.
//
// Threading: safe from any thread; the registration runs once.
#pragma once

namespace kestrava {

void InitializeImportEngine();

}  // namespace kestrava
