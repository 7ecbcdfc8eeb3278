#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Headless Chromium and HTML Tidy for the page tests.

// The program's full path, or an empty text when it is not installed.
QString toolPath(const QString &name);

// Skips the test when the tool is missing, except on CI, where a missing tool is a failure.
#define TW_REQUIRE_TOOL(variable, name)                                                            \
    const QString variable = toolPath(QStringLiteral(name));                                      \
    if (variable.isEmpty()) {                                                                      \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                   \
            QFAIL(name " is not installed");                                                       \
        QSKIP(name " is not installed");                                                           \
    }

// What headless Chromium needs to run quietly with its own profile folder.
QStringList headlessChromiumArguments(const QString &profileFolder);

// The page's DOM once its scripts have run, or an empty array and Chromium's output in error.
QByteArray chromiumDumpDom(const QString &chromium, const QString &pagePath, const QString &profileFolder,
                           QString *error, const QStringList &moreArguments = {});

// The text of the element <pre id="result"> in a dumped DOM.
QString resultText(const QByteArray &dom);
