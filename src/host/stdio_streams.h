// Standard input and output as the byte streams of the browser-extension conversation.
#pragma once

#include "application/contracts/byte_streams.h"

namespace quillbend::host {

// Takes over the process's standard input and output: the returned streams own private
// handles to them, and the standard handles themselves are pointed at the null device, so
// nothing else in the process (a library, a started browser) can read the browser's requests
// or write into the replies. Writes go straight to the pipe; a browser that has gone away makes
// writes fail instead of ending the process.
application::ByteStreams OpenStdioStreams();

// Run once at the start of the process. A standard stream the process was started without is
// opened on the null device, so that no file the program opens later (a log file) takes its
// place and receives what is meant for that stream. Writing to a stream whose reader has gone
// fails instead of ending the process; started programs get the default handling back.
void PrepareStandardStreams();

}  // namespace quillbend::host
