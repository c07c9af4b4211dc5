// The opaque handle of a driver object: what a stream device keeps of the
// driver behind it.
#pragma once

typedef volatile void* UHANDLE;
