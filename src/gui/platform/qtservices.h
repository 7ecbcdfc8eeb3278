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
