#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the workspace model needs to know of how the program was launched: its arguments, its
// environment and the identity it runs under, kept as given.
struct WorkspaceLaunch {
    QStringList arguments;
    QProcessEnvironment environment;
    QString applicationIdentifier;

    // The identity under which the companion's isolated preview runs.
    static constexpr const char* previewIdentifier = "com.quenbury.yarrowplus.tessarine.companionpreview";

    // This process's arguments and environment.
    static WorkspaceLaunch current(const QString& applicationIdentifier = QString());

    // A test run ("XCTestConfigurationFilePath" set, or TESSARINE_TEST_RUN=1): a throw-away folder,
    // no polling and no connections unless asked for.
    bool isTestRun() const;
    // "--companion-validation-root" or "--companion-validation-peer" among the arguments.
    bool isValidationRequest() const;
};
