#pragma once

#include <QString>
#include <string>
#include <string_view>

// Small text helpers shared by the panels' presenters.
namespace panelText {

// Engine texts are UTF-8.
inline QString fromEngine(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The path with the home folder's prefix shown as "~" ("/home/ann/x" -> "~/x", "/home/ann" -> "~");
// any other path unchanged.
QString abbreviatingHome(const QString& path, const QString& home);

// A printer queue name as people read it: every "_" shown as a space.
QString printerDisplayName(const QString& name);

} // namespace panelText
