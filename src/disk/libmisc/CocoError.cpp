/*
 * Translates host errno values into the library's own codes with one switch; several host errors
 * share a code, so the translation cannot be reversed.
 */
#include "disk/include/cocoerror.h"

#include <cerrno>

namespace cocodisk {

error_code UnixToCoCoError(int hostError) {
    switch (hostError) {
    case 0:
        return err::ok;
    case EPERM:
        return err::notAccessible;
    case ENOENT:
        return err::notFound;
    case EIO:
        return err::notFound;
    case EBADF:
        return err::badMode;
    case EACCES:
        return err::notAccessible;
    case EEXIST:
        return err::alreadyExists;
    case ENOTDIR:
        return err::notAccessible;
    case ENFILE:
        return err::tooManyFiles;
    case EMFILE:
        return err::tooManyFiles;
    case ENOSPC:
        return err::diskFull;
    case EROFS:
        return err::badMode;
    case ENAMETOOLONG:
        return err::badName;
    default:
        // A host error without a case comes back unchanged, so callers must expect raw errno
        // numbers too.
        return hostError;
    }
}

} // namespace cocodisk
