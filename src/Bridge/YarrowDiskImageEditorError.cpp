#include "Bridge/YarrowDiskImageEditorError.h"

#include "Bridge/BackendBytes.h"

YarrowDiskImageEditorError YarrowDiskImageEditorError::withMessage(std::string_view message) {
    YarrowDiskImageEditorError error;
    error.localizedDescription = yarrow::text(message);
    return error;
}
