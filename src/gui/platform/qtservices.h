#pragma once

#include "core/platform/registry.h"
#include "gui/platform/services.h"

#include <QColor>

class QtServices final : public Services
{
public:
    void messageBox(QWidget *owner, const QString &text, const QString &title, Icon icon) override;
    QString openFileName(QWidget *owner, const QString &title, const QString &filter) override;
    QString saveFileName(QWidget *owner, const QString &title, const QString &filter) override;
    QStringList openFileNames(QWidget *owner, const QString &title, const QString &filter) override;
    QString folderName(QWidget *owner, const QString &title) override;
    int question(QWidget *owner, const QString &text, const QString &title, const QStringList &buttons,
                 int defaultButton, int escapeButton) override;
    void report(QWidget *owner, const QString &text, const QString &details, const QString &title, Icon icon) override;
    bool runDialog(QDialog &dialog) override;
    std::optional<int> chooseColor(QWidget *owner) override;
    void setClipboardText(const QString &text) override;
    bool openUrl(QWidget *owner, const QUrl &url) override;
    int showFileProperties(QWidget *owner, const QString &path) override;
    bool startProgram(const QString &program) override;
    registry::Store &registry() override;

private:
    QColor dialogColor_ = Qt::black;
    std::optional<registry::Store> registry_;
};
