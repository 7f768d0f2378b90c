/*
 * Builds a directory entry from the backend's dictionary field by field, with a fallback for each
 * value that cannot be read.
 */
#include "editor/DiskEditorEntry.h"

#include "editor/DictionaryFields.h"

DiskEditorEntry DiskEditorEntry::fromDictionary(const QVariantMap& map) {
    DiskEditorEntry entry;
    entry.name = dictionary::text(map, "name").value_or(QString());
    // The name must be read first, because the path falls back to it: an entry named "A" with no
    // path gets the path "A", as for a file in the root.
    entry.path = dictionary::text(map, "path").value_or(entry.name);
    entry.type = dictionary::text(map, "type").value_or(QString());
    entry.encoding = dictionary::text(map, "encoding").value_or(QString());
    entry.attributes = dictionary::text(map, "attributes").value_or(QString());
    entry.size = dictionary::integer(map, "size").value_or(0);
    entry.modified = dictionary::real(map, "modified").value_or(0);
    entry.directory = dictionary::boolean(map, "is_directory").value_or(false);
    entry.owner = int(dictionary::integer(map, "owner").value_or(0));
    entry.group = int(dictionary::integer(map, "group").value_or(0));
    entry.permissions = int(dictionary::integer(map, "permissions").value_or(0));
    return entry;
}
