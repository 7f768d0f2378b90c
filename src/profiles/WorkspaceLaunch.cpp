/*
 * Takes a snapshot of the launch arguments and environment, so that both questions below are
 * answered from the stored copies.
 */
#include "profiles/WorkspaceLaunch.h"

#include <QCoreApplication>

WorkspaceLaunch WorkspaceLaunch::current(const QString& applicationIdentifier) {
    return {QCoreApplication::arguments(), QProcessEnvironment::systemEnvironment(), applicationIdentifier};
}

// Presence alone is enough for the first variable, whereas the second must be exactly "1": a value
// of "true" does not count.
bool WorkspaceLaunch::isTestRun() const {
    return environment.contains(QStringLiteral("XCTestConfigurationFilePath")) ||
           environment.value(QStringLiteral("TESSARINE_TEST_RUN")) == QLatin1String("1");
}

// Matches a whole argument only, so "--companion-validation-root=x" is not recognised.
bool WorkspaceLaunch::isValidationRequest() const {
    return arguments.contains(QStringLiteral("--companion-validation-root")) ||
           arguments.contains(QStringLiteral("--companion-validation-peer"));
}
