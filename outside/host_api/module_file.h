// The file a deduction module was loaded from, for a host that records
// which module computed its rows.
#pragma once

#include "tarvos/tarvos.h"

namespace outside {

// The descriptor tarvos_module_open checked and loaded the module file of
// `procedure` from, open for the rest of the process (read it with pread:
// its offset is shared); -1 for a procedure it did not hand back.
int loaded_module_descriptor(tarvos_procedure procedure);

}  // namespace outside
