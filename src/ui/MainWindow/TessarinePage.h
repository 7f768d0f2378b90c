#pragma once

#include <QString>
#include <array>
#include <optional>

// The five pages of the Full presentation, in tab order.
enum class TessarinePage { disks, terminal, printer, midi, diagnostics };

namespace TessarinePages {

inline constexpr std::array<TessarinePage, 5> all{TessarinePage::disks, TessarinePage::terminal,
                                                  TessarinePage::printer, TessarinePage::midi,
                                                  TessarinePage::diagnostics};

// The page's title, which is also its identity ("Virtual Disks").
QString title(TessarinePage page);
// The symbol drawn beside the title ("externaldrive").
QString symbol(TessarinePage page);
// The name of the page's badge picture ("TessarineDisks").
QString badge(TessarinePage page);
// The page of a title; none for any other text.
std::optional<TessarinePage> fromTitle(const QString& title);

} // namespace TessarinePages
