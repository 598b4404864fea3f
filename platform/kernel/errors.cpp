// Per-thread last error and the table of error texts.

#include "platform/kernel/errors.h"

#include <cerrno>
#include <cstdio>

namespace {
// Holds the calling thread's last Win32 error. SetLastError is its only writer and GetLastError
// reads it, so a failure on one thread never shows up on another. A new thread starts at 0, which
// is ERROR_SUCCESS. Host failures get here through SetLastErrorFromErrno, which translates errno
// first; ErrorText turns a code into words and does not touch this value.
thread_local DWORD t_last_error = 0;

// One row of the text table. `text` points at a string literal, so ErrorText can hand the pointer
// out without copying and it stays valid for the whole run.
struct ErrorEntry {
  DWORD code;
  const char* text;
};

// Searched from the top by ErrorText, so row order has no meaning unless a code appears twice, in
// which case the first row wins. Texts carry no line end because FormatMessage adds "\r\n" itself.
constexpr ErrorEntry kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller."},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
    {ERROR_OPERATION_ABORTED, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no longer valid."},
    {ERROR_BADDB, "The configuration registry database is corrupt."},
    {ERROR_BADKEY, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, "The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_MAPPED_ALIGNMENT, "The base address or the file offset specified does not have the proper alignment."},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {ERROR_REQUEST_ABORTED, "The request was aborted."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
};
}  // namespace

// Reading does not reset the value: the code stays until this thread stores another one.
DWORD GetLastError() { return t_last_error; }

// Stores any code unchecked, including ones without a row in the table. Passing 0 clears an
// earlier error.
void SetLastError(DWORD code) { t_last_error = code; }

namespace platform {

const char* ErrorText(DWORD code) {
  for (const auto& entry : kErrorTexts) {
    if (entry.code == code) return entry.text;
  }
  // One buffer per thread: the text stays valid until this thread asks for another unknown code.
  thread_local char unknown[40];
  // The longest result, "Unknown error 4294967295.", takes 26 bytes with its terminator and so
  // fits the buffer. The cast gives %u exactly the type it expects, whatever type DWORD is.
  std::snprintf(unknown, sizeof unknown, "Unknown error %u.", static_cast<unsigned>(code));
  return unknown;
}

// Many errno values share one Win32 code, so the result cannot be mapped back to errno. It only
// computes a code; storing it is left to SetLastErrorFromErrno or the caller.
DWORD ErrorFromErrno(int errno_value) {
  switch (errno_value) {
    case 0: return ERROR_SUCCESS;
    // ENOENT is the same whether the last name or a folder before it is missing, so this mapping
    // alone cannot answer ERROR_PATH_NOT_FOUND for it.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    // Windows refuses to open a folder as a file with "access denied", so callers see the same
    // code here.
    case EISDIR: return ERROR_ACCESS_DENIED;
    // Gives 183, not ERROR_FILE_EXISTS (80); code that tests for an existing name after this
    // mapping must compare with 183.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    // The process limit (EMFILE) and the system-wide limit (ENFILE) on open files are reported
    // alike.
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ESPIPE: return ERROR_SEEK;
    case EIO: return ERROR_GEN_FAILURE;
    // This is 1460, distinct from WAIT_TIMEOUT (258).
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS: return ERROR_CALL_NOT_IMPLEMENTED;
    // An errno without a case still gives a nonzero code, so a failure is never reported as
    // success.
    default: return ERROR_GEN_FAILURE;
  }
}

// Call it straight after the failing host call: a later call such as close() may overwrite errno.
// OpenStream does so when fdopen fails, before closing the descriptor. With errno at ENOENT it
// stores and returns 2; with errno at 0 it stores ERROR_SUCCESS. errno itself is left as it was.
DWORD SetLastErrorFromErrno() {
  const DWORD code = ErrorFromErrno(errno);
  SetLastError(code);
  return code;
}

}  // namespace platform
