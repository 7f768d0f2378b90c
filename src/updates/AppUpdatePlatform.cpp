/*
 * Gathers raw facts about the system in running and derives the protocol's values from them on
 * request. The deriving methods start from the struct's own fields, so facts filled in by hand are
 * treated like those of a real machine. What cannot be read becomes a fixed fallback instead of an
 * error.
 */
#include "updates/AppUpdatePlatform.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

AppUpdatePlatformFacts AppUpdatePlatformFacts::running() {
    AppUpdatePlatformFacts facts;
    facts.systemVersionText = QSysInfo::kernelVersion();
    facts.cpuArchitecture = QSysInfo::currentCpuArchitecture();
    facts.preferredLanguages = QLocale::system().uiLanguages();
    facts.localeName = QLocale::system().name();
    return facts;
}

std::array<int, 3> AppUpdatePlatformFacts::systemVersion() const {
    std::array<int, 3> parts{0, 0, 0};
    // "6.1.0-18-amd64" splits into "6", "1" and "0-18-amd64", which gives 6, 1 and 0; pieces after
    // the third are ignored.
    const QStringList pieces = systemVersionText.split(u'.');
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        // Only the leading digits count: "0-18-amd64" is patch 0.
        int value = 0;
        for (QChar c : pieces[i]) {
            // The bound is tested before the multiplication, so a part stops growing at six digits
            // (at most 999999) and cannot overflow int.
            if (c < u'0' || c > u'9' || value > 99'999) {
                break;
            }
            value = value * 10 + (c.unicode() - u'0');
        }
        parts[static_cast<std::size_t>(i)] = value;
    }
    return parts;
}

QString AppUpdatePlatformFacts::osVersion() const {
    auto parts = systemVersion();
    return QString::number(parts[0]) + u'.' + QString::number(parts[1]);
}

QString AppUpdatePlatformFacts::architecture() const {
    return cpuArchitecture == QLatin1String("arm64") ? QStringLiteral("apple_silicon")
                                                     : QStringLiteral("intel");
}

QString AppUpdatePlatformFacts::language() const {
    const QString first = preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.first();
    const QLocale::Language language = QLocale(first).language();
    // QLocale falls back to the C locale for a name it does not know, so such a name ends here as
    // "und".
    if (language == QLocale::C || language == QLocale::AnyLanguage) {
        return QStringLiteral("und");
    }
    const QString code = QLocale::languageToCode(language);
    return code.isEmpty() ? QStringLiteral("und") : code.toLower();
}

QString AppUpdatePlatformFacts::region() const {
    // A locale name is "language[_Script][_REGION][.codeset]"; the region is the piece of two
    // letters or three digits after the language.
    const QString name = localeName.section(u'.', 0, 0).section(u'@', 0, 0);
    const QStringList pieces = name.split(QRegularExpression(QStringLiteral("[_-]")));
    static const QRegularExpression regionForm(QStringLiteral("^(?:[A-Za-z]{2}|[0-9]{3})$"));
    // Starts at 1 because a language such as "en" would itself match the two-letter form.
    // "zh_Hant_TW" passes over "Hant" and gives "TW"; "C" has no second piece and gives "ZZ".
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        if (regionForm.match(pieces[i]).hasMatch()) {
            return pieces[i].toUpper();
        }
    }
    return QStringLiteral("ZZ");
}
