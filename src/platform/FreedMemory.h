#pragma once

namespace vantrelisk
{

// Hands the heap's free pages back to the system. A full sync of a large home leaves tens of megabytes of freed
// buffers that the allocator would otherwise keep; calling this after it keeps the resident size down. Nothing
// where the allocator offers no such call.
void releaseFreedMemory();

}
