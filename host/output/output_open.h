// Opening an output of a liquidation (the CSV written in place, the trace)
// for writing without hanging on a FIFO that no program reads: a FIFO's open
// waits for a reader at most a bounded time, and the first SIGINT or SIGTERM
// ends the wait.  A path that names one of the command's own descriptors
// (/dev/stdout, /dev/fd/3) and leads to what is not a regular file (a pipe,
// a device) is written through that descriptor: opening it again would ask
// the pipe's owner's leave, and a pipe that another user made (`sudo -u
// clerk tarvos ... | less`) is not the clerk's to open, only to write.
#pragma once

#include <string>

namespace host {

// How long a FIFO without a reader is waited for: 30 seconds, or the whole
// seconds in the environment variable TARVOS_FIFO_WAIT_SECONDS (the tests
// set it short).
int fifo_wait_seconds();

// Opens `path` with open(2) `flags` (O_WRONLY and the like; O_NONBLOCK is
// added), mode 0666 when it creates the file.  A FIFO stays non-blocking, so
// that a write to it can wait for room interruptibly (wait_until_writable);
// any other file is made blocking again.  One of the command's own
// descriptors is duplicated and left as it is (its flags are shared with
// whoever else holds it).  Throws std::runtime_error naming the path and the
// reason.
int open_output(const std::string& path, int flags);

// Whether open_output can open `path` for writing, as access(2) answers:
// 0, or -1 with errno telling why not.
int output_access(const std::string& path);

// After a write to `fd` failed with EAGAIN: waits until it takes more, or
// throws std::runtime_error when a SIGINT or SIGTERM came.
void wait_until_writable(int fd, const std::string& path);

}  // namespace host
