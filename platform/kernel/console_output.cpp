/*
 * Asks isatty about standard error; a closed descriptor also gives false.
 */
#include "platform/kernel/console_output.h"

#include <unistd.h>

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }
