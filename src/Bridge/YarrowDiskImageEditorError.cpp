#include "YarrowDiskImageEditorError.h"

#include "BackendBytes.h"

YarrowDiskImageEditorError YarrowDiskImageEditorError::withMessage(std::string_view message) {
    YarrowDiskImageEditorError error;
    error.localizedDescription = yarrow::text(message);
    return error;
}
