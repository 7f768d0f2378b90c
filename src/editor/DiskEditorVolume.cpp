/*
 * Builds a volume record from the backend's dictionary, with a fallback for each field.
 */
#include "editor/DiskEditorVolume.h"

#include "editor/DictionaryFields.h"

DiskEditorVolume DiskEditorVolume::fromDictionary(const QVariantMap& map) {
    DiskEditorVolume volume;
    volume.id = dictionary::text(map, "id").value_or(QString());
    // Repeats the member's own default, which an empty fallback would overwrite; keep both the
    // same.
    volume.name = dictionary::text(map, "name").value_or(QStringLiteral("Volume"));
    volume.format = dictionary::text(map, "format").value_or(QString());
    volume.offset = dictionary::integer(map, "offset_bytes").value_or(0);
    volume.byteCount = dictionary::integer(map, "byte_count").value_or(0);
    return volume;
}
